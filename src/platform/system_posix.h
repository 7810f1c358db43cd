/*
 * system_posix.h: what the POSIX files of the platform share: the target
 * of an output as they name it and the interrupt guard of slots.h.
 */
#ifndef PLATFORM_SYSTEM_POSIX_H
#define PLATFORM_SYSTEM_POSIX_H

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

/* The target of an output, named by szFinalName in the folder nFolderFd
   (the current folder, AT_FDCWD, while no folder is open), so that no
   full path is ever formed: the working folder may lie deeper than any
   path the system accepts. */
struct OutputTarget
{
    int nFolderFd;
    char szFinalName[NAME_MAX + 1];
    char szTempName[NAME_MAX + 1];
    dev_t nInPlaceDevice;
    ino_t nInPlaceFile;
    char szAsideName[NAME_MAX + 1]; /* the old target's second name while a pair is committed */
    int bAside;
    int bThroughDescriptor;         /* the name was followed through a descriptor's link (/dev/fd/N) */
};
#define OUTPUT_TARGET_UNUSED {AT_FDCWD, {0}, {0}, 0, 0, {0}, 0, 0}

/* The signal mask found when the interrupts were blocked. */
struct InterruptGuard
{
    sigset_t foundMask;
};

/* Closes a descriptor whose stream could not be made, keeping the error
   number of that failure; returns 0 for the caller to return. */
inline int CloseAfterFailure(int nFd)
{
    int nSavedErrno = errno;
    close(nFd);
    errno = nSavedErrno;
    return 0;
}

#endif
