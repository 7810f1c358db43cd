/*
 * platform_posix.cpp: the operating-system services of platform.h on POSIX
 * systems.
 */
#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Opens, measures and compares files and keeps track of one output at a time. The output's name is
// noted at creation, and closing uses it to find a discarded file again. The stream guard must run
// before other files are opened: a file that already took descriptor 0, 1 or 2 counts as open and
// is left there.
void PLAT_GuardStandardStreams()
{
    int nSavedErrno = errno;
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; nFd++)
        if (fcntl(nFd, F_GETFD) == -1 && errno == EBADF)
        {
            // open returns the lowest free descriptor, so with 0 open and 1 closed it normally
            // gives 1 itself and needs no dup2.
            int nNull = open("/dev/null", nFd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (nNull >= 0 && nNull != nFd)
            {
                dup2(nNull, nFd);
                close(nNull);
            }
        }
    signal(SIGPIPE, SIG_IGN);
    errno = nSavedErrno;
}

int PLAT_ConsoleTakesEscapes()
{
    int nSavedErrno = errno;
    int bTerminal = isatty(STDOUT_FILENO);
    errno = nSavedErrno;
    return bTerminal;
}

int PLAT_OpenSource(const char *szName, FILE **ppFile)
{
    *ppFile = nullptr;
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here.
    int nFd = open(szName, O_RDONLY | O_NONBLOCK);
    if (nFd < 0)
        return 0;
    /* Reads wait as usual: only the open must not. */
    struct stat sourceStat;
    int nFlags = fcntl(nFd, F_GETFL);
    if (fstat(nFd, &sourceStat) != 0)
        nFlags = -1;
    else if (S_ISDIR(sourceStat.st_mode))
    {
        // A read-only open succeeds on a folder, so the error is set by hand.
        errno = EISDIR;
        nFlags = -1;
    }
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != -1)
        *ppFile = fdopen(nFd, "rb");
    if (*ppFile != nullptr)
        return 1;
    // close may change errno, which still holds the reason for the failure.
    int nSavedErrno = errno;
    close(nFd);
    errno = nSavedErrno;
    return 0;
}

int PLAT_MeasureSource(FILE *pFile, unsigned long long *pqwSize)
{
    if (fseeko(pFile, 0, SEEK_END) != 0)
        return 0;
    off_t nEnd = ftello(pFile);
    if (nEnd < 0)
        return 0;
    rewind(pFile);
    *pqwSize = (unsigned long long)nEnd;
    return 1;
}

int PLAT_IsSameFile(FILE *pOpen, const char *szName)
{
    struct stat openStat, nameStat;
    int nSavedErrno = errno;
    // Inode numbers are unique only within one device, so both are compared.
    int bSame = fstat(fileno(pOpen), &openStat) == 0 && stat(szName, &nameStat) == 0 &&
                openStat.st_dev == nameStat.st_dev && openStat.st_ino == nameStat.st_ino;
    errno = nSavedErrno;
    return bSame;
}

/* The output's name as given, for the removal of a partial output. */
static const char *g_szOutputName;

int PLAT_CreateOutput(const char *szName, FILE **ppFile)
{
    // Only the pointer is kept: the string must stay valid until PLAT_CloseOutput.
    g_szOutputName = szName;
    *ppFile = fopen(szName, "w");
    return *ppFile != nullptr;
}

int PLAT_CommitOutput(FILE *pFile)
{
    (void)pFile;
    return 1;
}

int PLAT_CloseOutput(FILE *pFile, int bDiscard)
{
    static char szResolved[PATH_MAX];
    struct stat openStat, nameStat;
    // Decided before fclose, because fstat needs the open descriptor. realpath makes the removal
    // hit the file rather than a symbolic link to it; a device such as /dev/null fails S_ISREG and
    // stays.
    int bRemove = bDiscard && g_szOutputName != nullptr && fstat(fileno(pFile), &openStat) == 0 &&
                  S_ISREG(openStat.st_mode) && realpath(g_szOutputName, szResolved) != nullptr &&
                  lstat(szResolved, &nameStat) == 0 && S_ISREG(nameStat.st_mode) &&
                  openStat.st_dev == nameStat.st_dev && openStat.st_ino == nameStat.st_ino;
    int bClosed = fclose(pFile) == 0;
    if (bRemove)
        remove(szResolved);
    return bClosed;
}
