/*
 * platform_posix.cpp: the operating-system services of platform.h on POSIX
 * systems.
 */
#include "platform.h"
#include "outputslots.h"
#include "tempname.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

void PLAT_ProgramArguments(int *pArgc, char ***pArgv)
{
    (void)pArgc;
    (void)pArgv;
}

void PLAT_GuardStandardStreams()
{
    int nSavedErrno = errno;
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; nFd++)
        if (fcntl(nFd, F_GETFD) == -1 && errno == EBADF)
        {
            int nNull = open("/dev/null", nFd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (nNull >= 0 && nNull != nFd)
            {
                dup2(nNull, nFd);
                close(nNull);
            }
        }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    errno = nSavedErrno;
}

int PLAT_EnableConsoleEscapes()
{
    int nSavedErrno = errno;
    int bTerminal = isatty(STDOUT_FILENO);
    errno = nSavedErrno;
    return bTerminal;
}

/* Closes a descriptor whose stream could not be made, keeping the error
   number of that failure; returns 0 for the caller to return. */
static int CloseAfterFailure(int nFd)
{
    int nSavedErrno = errno;
    close(nFd);
    errno = nSavedErrno;
    return 0;
}

int PLAT_OpenSource(const char *szName, FILE **ppFile)
{
    *ppFile = nullptr;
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
        errno = EISDIR;
        nFlags = -1;
    }
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != -1)
        *ppFile = fdopen(nFd, "rb");
    return *ppFile != nullptr ? 1 : CloseAfterFailure(nFd);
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

int PLAT_SourceEnded(FILE *pFile, int *pbEnded)
{
    int nFd = fileno(pFile);
    struct stat sourceStat;
    if (fstat(nFd, &sourceStat) != 0)
        return 0;
    int nFlags = S_ISREG(sourceStat.st_mode) ? -1 : fcntl(nFd, F_GETFL);
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags | O_NONBLOCK) == -1)
        return 0;
    int nByte = getc(pFile);
    int nReadErrno = errno;
    if (nFlags != -1)
        fcntl(nFd, F_SETFL, nFlags);
    *pbEnded = nByte == EOF;
    if (nByte == EOF && ferror(pFile))
    {
        if (nFlags == -1 || (nReadErrno != EAGAIN && nReadErrno != EWOULDBLOCK))
        {
            errno = nReadErrno != 0 ? nReadErrno : EIO;
            return 0;
        }
        clearerr(pFile);
    }
    return 1;
}

const char *PLAT_FileNamePart(const char *szPath)
{
    const char *pSlash = strrchr(szPath, '/');
    return pSlash != nullptr ? pSlash + 1 : szPath;
}

int PLAT_IsSameFile(FILE *pOpen, const char *szName)
{
    struct stat openStat, nameStat;
    int nSavedErrno = errno;
    int bSame = fstat(fileno(pOpen), &openStat) == 0 && stat(szName, &nameStat) == 0 &&
                openStat.st_dev == nameStat.st_dev && openStat.st_ino == nameStat.st_ino;
    errno = nSavedErrno;
    return bSame;
}

int PLAT_IsConsoleFile(const char *szName)
{
    struct stat nameStat, consoleStat;
    int nSavedErrno = errno;
    int bConsole = 0;
    if (stat(szName, &nameStat) == 0 && (S_ISREG(nameStat.st_mode) || S_ISFIFO(nameStat.st_mode)))
        for (int nFd = STDOUT_FILENO; nFd <= STDERR_FILENO; nFd++)
            if (fstat(nFd, &consoleStat) == 0 && consoleStat.st_dev == nameStat.st_dev &&
                consoleStat.st_ino == nameStat.st_ino)
                bConsole = 1;
    errno = nSavedErrno;
    return bConsole;
}

/* Faults the system cannot be brought into on demand (a full inode table,
   a failing fsync or close, a link read short of memory), for the test builds of this library only:
   the shipped programs are built without OSTREL_FAULT_HOOKS and so without
   any of this. */
#if defined(OSTREL_FAULT_HOOKS)
static int g_nFaultErrno[FAULT_COUNT];
static int g_nFaultPassing[FAULT_COUNT];

void PLAT_SetFaultAfter(int nFault, int nErrno, int nPassing)
{
    if (nFault >= 0 && nFault < FAULT_COUNT)
    {
        g_nFaultErrno[nFault] = nErrno;
        g_nFaultPassing[nFault] = nPassing;
    }
}

void PLAT_SetFault(int nFault, int nErrno)
{
    PLAT_SetFaultAfter(nFault, nErrno, 0);
}

/* 1 with errno set when the fault nFault is armed and its passing calls
   are used up (0 after raising the signal of a negative one). */
static int FaultHook(int nFault)
{
    if (g_nFaultErrno[nFault] == 0)
        return 0;
    if (g_nFaultPassing[nFault] > 0)
    {
        g_nFaultPassing[nFault]--;
        return 0;
    }
    if (g_nFaultErrno[nFault] < 0)
    {
        raise(-g_nFaultErrno[nFault]);
        return 0;
    }
    errno = g_nFaultErrno[nFault];
    return 1;
}
#define FAULT_HOOK(nFault) FaultHook(nFault)
#else
#define FAULT_HOOK(nFault) 0
#endif

int PLAT_CloseSource(FILE *pFile)
{
    return fclose(pFile) == 0 && !FAULT_HOOK(FAULT_SOURCE_CLOSE);
}

#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

/* A folder opened only to name files in it: search permission is all it
   needs where the system has such an open. */
#if defined(O_PATH)
static const int FOLDER_OPEN_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
static const int FOLDER_OPEN_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
static const int FOLDER_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

/* How an output is written, and so what a failure or an interrupt
   removes. */
enum
{
    OUTPUT_KEPT,      /* nothing to remove: a device, or committed */
    OUTPUT_TEMPORARY, /* the temporary file szTempName beside the target */
    OUTPUT_IN_PLACE,  /* the regular target itself, while it is that file */
};

/* One output of a run (a run has at most MAX_OUTPUTS open at once: a C
   file and its header). The target is named by szFinalName in the folder
   nFolderFd (the current folder, AT_FDCWD, while no folder is open), so
   that no full path is ever formed: the working folder may lie deeper than
   any path the system accepts. Everything here is prepared before the
   interrupt handler may need it; nKind is set last. */
struct OutputSlot
{
    FILE *pFile;   /* null: the slot is free */
    int bClosed;   /* the stream was closed by the sync or the commit */
    int bSynced;   /* ... after its flush, sync and close all succeeded */
    volatile sig_atomic_t nKind;
    int nFolderFd;
    char szFinalName[NAME_MAX + 1];
    char szTempName[NAME_MAX + 1];
    dev_t nInPlaceDevice;
    ino_t nInPlaceFile;
    int bDeferred;              /* in place, not truncated before PLAT_StartOutput */
    char szAsideName[NAME_MAX + 1]; /* the old target's second name while a pair is committed */
    int bAside;
    int bThroughDescriptor;     /* the name was followed through a descriptor's link (/dev/fd/N) */
};
enum { MAX_OUTPUTS = 2 };
static OutputSlot g_Outputs[MAX_OUTPUTS] = {{nullptr, 0, 0, OUTPUT_KEPT, AT_FDCWD, {0}, {0}, 0, 0, 0, {0}, 0, 0},
                                            {nullptr, 0, 0, OUTPUT_KEPT, AT_FDCWD, {0}, {0}, 0, 0, 0, {0}, 0, 0}};
/* Link contents while a target's name is followed; a name given on the
   command line fits as well. */
static char g_szLinkText[PATH_MAX];

/* The signals that end a run by default and that a caller sends to stop
   one (or that a limit or a timer raises): each removes the partial
   output first. Not the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL:
   the sanitizers report those) and not the real-time ones. */
static const int g_nInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                    SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGABRT,
#if defined(SIGPWR)
                                    SIGPWR,
#endif
};
enum { INTERRUPT_COUNT = sizeof(g_nInterrupts) / sizeof(g_nInterrupts[0]) };
static struct sigaction g_FoundActions[INTERRUPT_COUNT];
static int g_bCaught[INTERRUPT_COUNT]; /* default at start, so caught */
static int g_bHandlersSet;

/* Removes what the slot's kind says may be removed. Async-signal-safe. */
static void RemovePartialOutput(OutputSlot *pSlot)
{
    struct stat nameStat;
    if (pSlot->nKind == OUTPUT_TEMPORARY)
        unlinkat(pSlot->nFolderFd, pSlot->szTempName, 0);
    else if (pSlot->nKind == OUTPUT_IN_PLACE &&
             fstatat(pSlot->nFolderFd, pSlot->szFinalName, &nameStat, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(nameStat.st_mode) && nameStat.st_dev == pSlot->nInPlaceDevice &&
             nameStat.st_ino == pSlot->nInPlaceFile)
        unlinkat(pSlot->nFolderFd, pSlot->szFinalName, 0);
    pSlot->nKind = OUTPUT_KEPT;
}

/* An interrupt while an output is open: every partial output goes, then
   the interrupt takes its default course, so that the caller sees the run
   killed by it. Only async-signal-safe calls. */
static void OnInterrupt(int nSignal)
{
    for (OutputSlot &slot : g_Outputs)
        RemovePartialOutput(&slot);
    signal(nSignal, SIG_DFL);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    sigaddset(&signalSet, nSignal);
    sigprocmask(SIG_UNBLOCK, &signalSet, nullptr);
    raise(nSignal);
}

/* Blocks the interrupts, keeping the error number; the mask found goes
   into *pFound for RestoreMask. */
static void BlockInterrupts(sigset_t *pFound)
{
    int nSavedErrno = errno;
    sigset_t signalSet;
    sigemptyset(&signalSet);
    for (int nSignal : g_nInterrupts)
        sigaddset(&signalSet, nSignal);
    sigprocmask(SIG_BLOCK, &signalSet, pFound);
    errno = nSavedErrno;
}

/* Puts back exactly the mask BlockInterrupts found: a signal blocked
   before stays blocked. */
static void RestoreMask(const sigset_t *pFound)
{
    int nSavedErrno = errno;
    sigprocmask(SIG_SETMASK, pFound, nullptr);
    errno = nSavedErrno;
}

/* Catches the interrupts whose handling at start is the default, once for
   all outputs: one ignored or handled already (by a profiler, a fuzzer)
   keeps its handling. */
static void CatchInterrupts()
{
    if (g_bHandlersSet)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int nSignal : g_nInterrupts)
        sigaddset(&action.sa_mask, nSignal);
    for (int i = 0; i < INTERRUPT_COUNT; i++)
    {
        g_bCaught[i] = sigaction(g_nInterrupts[i], nullptr, &g_FoundActions[i]) == 0 &&
                       (g_FoundActions[i].sa_flags & SA_SIGINFO) == 0 && g_FoundActions[i].sa_handler == SIG_DFL;
        if (g_bCaught[i])
            sigaction(g_nInterrupts[i], &action, nullptr);
    }
    g_bHandlersSet = 1;
}

/* Gives the interrupts back the handling CatchInterrupts found, once no
   output is open any more. */
static void RestoreInterrupts()
{
    if (AnyOutputOpen(g_Outputs))
        return;
    if (g_bHandlersSet)
        for (int i = 0; i < INTERRUPT_COUNT; i++)
            if (g_bCaught[i])
                sigaction(g_nInterrupts[i], &g_FoundActions[i], nullptr);
    g_bHandlersSet = 0;
}

/* Closes the slot's folder and frees the slot: its output is over. */
static void ReleaseSlot(OutputSlot *pSlot)
{
    int nSavedErrno = errno;
    pSlot->nKind = OUTPUT_KEPT;
    if (pSlot->nFolderFd != AT_FDCWD)
        close(pSlot->nFolderFd);
    pSlot->nFolderFd = AT_FDCWD;
    pSlot->pFile = nullptr;
    pSlot->bClosed = 0;
    pSlot->bSynced = 0;
    pSlot->bDeferred = 0;
    pSlot->bAside = 0;
    errno = nSavedErrno;
}

/* Splits szPath (modified meanwhile, restored) at its last slash: the
   folder part, opened relative to the folder nFromFd, replaces the slot's
   folder, and the last part becomes the target's name. */
static int EnterFolderOf(OutputSlot *pSlot, int nFromFd, char *szPath)
{
    char *pSlash = strrchr(szPath, '/');
    const char *szLast = pSlash != nullptr ? pSlash + 1 : szPath;
    size_t nLength = strlen(szLast);
    if (nLength == 0 || nLength > NAME_MAX)
    {
        /* An empty name names nothing; one ending in a slash, a folder. */
        errno = szPath[0] == '\0' ? ENOENT : nLength == 0 ? EISDIR : ENAMETOOLONG;
        return 0;
    }
    int nFolderFd;
    if (pSlash == nullptr)
        nFolderFd = openat(nFromFd, ".", FOLDER_OPEN_FLAGS);
    else if (pSlash == szPath)
        nFolderFd = open("/", FOLDER_OPEN_FLAGS);
    else
    {
        *pSlash = '\0';
        nFolderFd = openat(nFromFd, szPath, FOLDER_OPEN_FLAGS);
        *pSlash = '/';
    }
    if (nFolderFd < 0)
        return 0;
    if (pSlot->nFolderFd != AT_FDCWD)
        close(pSlot->nFolderFd);
    pSlot->nFolderFd = nFolderFd;
    memmove(pSlot->szFinalName, szLast, nLength + 1);
    return 1;
}

/* 1 when the folder open as nFolderFd lies in /proc, where a link is a
   process's descriptor (/proc/self/fd/N, which /dev/fd/N leads to) rather
   than a name of the file system. Leaves the error number as it was. */
static int IsProcessFolder(int nFolderFd)
{
#if defined(__linux__)
    int nSavedErrno = errno;
    struct statfs folderFs;
    int bProcess = fstatfs(nFolderFd, &folderFs) == 0 && folderFs.f_type == PROC_SUPER_MAGIC;
    errno = nSavedErrno;
    return bProcess;
#else
    (void)nFolderFd;
    return 0;
#endif
}

/* Follows szName through symbolic links to the folder and name of the file
   it leads to, which need not exist. 0 when a folder on the way cannot be
   opened or the links do not end. */
static int FindFinalName(OutputSlot *pSlot, const char *szName)
{
    enum { MAX_LINKS = 40 };
    size_t nLength = strlen(szName);
    if (nLength >= sizeof(g_szLinkText))
    {
        errno = ENAMETOOLONG;
        return 0;
    }
    memcpy(g_szLinkText, szName, nLength + 1);
    pSlot->bThroughDescriptor = 0;
    if (!EnterFolderOf(pSlot, AT_FDCWD, g_szLinkText))
        return 0;
    for (int nLinks = 0; nLinks < MAX_LINKS; nLinks++)
    {
        ssize_t nText = FAULT_HOOK(FAULT_READLINK)
                            ? -1
                            : readlinkat(pSlot->nFolderFd, pSlot->szFinalName, g_szLinkText, sizeof(g_szLinkText) - 1);
        if (nText < 0)
            return errno == EINVAL || errno == ENOENT;
        g_szLinkText[nText] = '\0';
        if (IsProcessFolder(pSlot->nFolderFd))
            pSlot->bThroughDescriptor = 1;
        if (!EnterFolderOf(pSlot, pSlot->nFolderFd, g_szLinkText))
            return 0;
    }
    errno = ELOOP;
    return 0;
}

/* 1 when the folders open as nOneFd and nOtherFd (AT_FDCWD: the current
   folder) are one folder. */
static int IsSameFolder(int nOneFd, int nOtherFd)
{
    struct stat oneStat, otherStat;
    return fstatat(nOneFd, ".", &oneStat, 0) == 0 && fstatat(nOtherFd, ".", &otherStat, 0) == 0 &&
           oneStat.st_dev == otherStat.st_dev && oneStat.st_ino == otherStat.st_ino;
}

/* 1 when the slots' targets are one: the same folder and final name, or
   two names of one existing file. */
static int IsSameTarget(const OutputSlot *pOne, const OutputSlot *pOther)
{
    struct stat oneStat, otherStat;
    if (IsSameFolder(pOne->nFolderFd, pOther->nFolderFd) && strcmp(pOne->szFinalName, pOther->szFinalName) == 0)
        return 1;
    return fstatat(pOne->nFolderFd, pOne->szFinalName, &oneStat, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(pOther->nFolderFd, pOther->szFinalName, &otherStat, AT_SYMLINK_NOFOLLOW) == 0 &&
           oneStat.st_dev == otherStat.st_dev && oneStat.st_ino == otherStat.st_ino;
}

int PLAT_IsSameOutput(const char *szOne, const char *szOther)
{
    static OutputSlot g_Found[2];
    int nSavedErrno = errno;
    for (OutputSlot &slot : g_Found)
        slot.nFolderFd = AT_FDCWD;
    int bSame = FindFinalName(&g_Found[0], szOne) && FindFinalName(&g_Found[1], szOther) &&
                IsSameTarget(&g_Found[0], &g_Found[1]);
    for (OutputSlot &slot : g_Found)
        if (slot.nFolderFd != AT_FDCWD)
            close(slot.nFolderFd);
    errno = nSavedErrno;
    return bSame;
}

/* 1 when the file found (pTargetStat) is one of the run's own: another
   output's open file, or its folder where the name was followed through a
   descriptor's link, as a /dev/fd/N name reaches them once the run has
   opened descriptor N itself. The folder named as such (the C file's own
   folder given as the header) is no file of the run's: it fails as a
   folder. */
static int IsRunOwnFile(const OutputSlot *pSlot, const struct stat *pTargetStat)
{
    struct stat ownStat;
    for (const OutputSlot &slot : g_Outputs)
        if (&slot != pSlot && slot.pFile != nullptr && !slot.bClosed &&
            ((fstat(fileno(slot.pFile), &ownStat) == 0 && ownStat.st_dev == pTargetStat->st_dev &&
              ownStat.st_ino == pTargetStat->st_ino) ||
             (pSlot->bThroughDescriptor && fstatat(slot.nFolderFd, ".", &ownStat, 0) == 0 &&
              ownStat.st_dev == pTargetStat->st_dev && ownStat.st_ino == pTargetStat->st_ino)))
            return 1;
    return 0;
}

/* What the preparation of an output found: a temporary file to write,
   the target to be written in place, or a failure (errno set). */
enum { PREPARED_TEMPORARY, PREPARED_IN_PLACE, PREPARED_FAILED };

/* The check of the links followed by hand against the kernel's own
   following of szName (which applies the system's link protections, such
   as fs.protected_symlinks): an existing regular target is opened for
   writing as given, without creating, truncating, waiting or taking a
   terminal, and must be the file found by hand; a missing one must be
   missing for the kernel too. 1 when they agree, 0 with the kernel's
   error (or EAGAIN when the name leads elsewhere now). */
static int KernelFindsTarget(const char *szName, const struct stat *pTargetStat, int bExists)
{
    if (!bExists)
    {
#if defined(O_PATH)
        int nFd = open(szName, O_PATH | O_CLOEXEC);
        if (nFd >= 0)
            close(nFd);
        if (nFd >= 0 || errno != ENOENT)
        {
            if (nFd >= 0)
                errno = EAGAIN;
            return 0;
        }
#endif
        return 1;
    }
    int nFd = open(szName, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (nFd < 0)
        return 0;
    struct stat openStat;
    int bSame = fstat(nFd, &openStat) == 0 && openStat.st_dev == pTargetStat->st_dev &&
                openStat.st_ino == pTargetStat->st_ino;
    close(nFd);
    if (!bSame)
        errno = EAGAIN;
    return bSame;
}

/* 1 when the folder is append-only (Linux's chattr +a): it takes new
   names, but none may be renamed or removed there. The flags come back as
   an int, whatever the request's declared type says: a long would read
   them in its wrong half on a big-endian system. */
static int IsAppendOnlyFolder(const OutputSlot *pSlot)
{
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    int nSavedErrno = errno;
    int nFd = openat(pSlot->nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    int nFlags = 0;
    int bAppendOnly = nFd >= 0 && ioctl(nFd, FS_IOC_GETFLAGS, &nFlags) == 0 && (nFlags & FS_APPEND_FL) != 0;
    if (nFd >= 0)
        close(nFd);
    errno = nSavedErrno;
    return bAppendOnly;
#else
    (void)pSlot;
    return 0;
#endif
}

/* Whether a temporary file can replace the target in its folder: 1 when
   it can, 0 when the target is to be written in place (the folder is not
   writable and searchable for this user, it is append-only, or it is
   sticky and the target belongs to neither this user nor the folder's
   owner), -1 with errno when the question itself failed. */
static int FolderTakesReplacement(const OutputSlot *pSlot, const struct stat *pTargetStat, int bExists)
{
    struct stat folderStat;
    if (fstat(pSlot->nFolderFd, &folderStat) != 0)
        return -1;
    if (faccessat(pSlot->nFolderFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? 0 : -1;
    if (IsAppendOnlyFolder(pSlot))
        return 0;
    uid_t nUser = geteuid();
    if (bExists && (folderStat.st_mode & S_ISVTX) && pTargetStat->st_uid != nUser && folderStat.st_uid != nUser)
        return 0;
    return 1;
}

/* The longest name the target's folder takes. */
static size_t FolderNameLimit(const OutputSlot *pSlot)
{
    int nSavedErrno = errno;
    long nLimit = fpathconf(pSlot->nFolderFd, _PC_NAME_MAX);
    errno = nSavedErrno;
    return nLimit > 0 && nLimit < NAME_MAX ? (size_t)nLimit : NAME_MAX;
}

/* Puts "." + the target's name + "." into szTemp (the slot's temporary
   or kept-aside name), the name cut (at a UTF-8 character boundary) so
   that the whole name with its suffix fits the folder's limit; returns
   where the suffix goes. */
static size_t StartTempName(OutputSlot *pSlot, char *szTemp)
{
    size_t nLength = strlen(pSlot->szFinalName);
    size_t nRoom = FolderNameLimit(pSlot) - TEMP_SUFFIX_LENGTH - 2;
    if (nLength > nRoom)
    {
        nLength = nRoom;
        while (nLength > 0 && ((unsigned char)pSlot->szFinalName[nLength] & 0xC0) == 0x80)
            nLength--;
    }
    szTemp[0] = '.';
    memcpy(szTemp + 1, pSlot->szFinalName, nLength);
    szTemp[nLength + 1] = '.';
    szTemp[nLength + TEMP_SUFFIX_LENGTH + 2] = '\0';
    return nLength + 2;
}

/* A seed for the slot's name suffixes: the clock, the process and the
   slot. */
static unsigned long long SuffixSeed(const OutputSlot *pSlot)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (unsigned long long)now.tv_nsec ^ ((unsigned long long)now.tv_sec << 20) ^
           ((unsigned long long)getpid() << 40) ^ (unsigned long long)(pSlot - g_Outputs);
}

/* Creates the temporary file beside the target with nMode (less the
   umask) and returns its descriptor, or -1 with errno. */
static int CreateTemporary(OutputSlot *pSlot, mode_t nMode)
{
    size_t nSuffix = StartTempName(pSlot, pSlot->szTempName);
    unsigned long long qwState = SuffixSeed(pSlot);
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextTempSuffix(&qwState, pSlot->szTempName + nSuffix);
        if (FAULT_HOOK(FAULT_CREATE))
            return -1;
        int nFd = openat(pSlot->nFolderFd, pSlot->szTempName,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, nMode);
        if (nFd >= 0 || errno != EEXIST)
            return nFd;
    }
    return -1;
}

/* Makes the temporary file that will replace the target found by
   FindFinalName (its descriptor in *pnFd), or decides for writing in
   place: a target that is no regular file, or a folder where no
   temporary file can replace it. Any other failure fails. */
static int PrepareReplacement(OutputSlot *pSlot, const char *szName, int *pnFd)
{
    struct stat targetStat;
    int bExists = fstatat(pSlot->nFolderFd, pSlot->szFinalName, &targetStat, AT_SYMLINK_NOFOLLOW) == 0;
    if (!bExists && errno != ENOENT)
        return PREPARED_FAILED;
    /* That file did not exist when the run started: the name led nowhere
       then, as it does for a first output. */
    if (bExists && IsRunOwnFile(pSlot, &targetStat))
    {
        errno = ENOENT;
        return PREPARED_FAILED;
    }
    if (bExists && !S_ISREG(targetStat.st_mode))
        return PREPARED_IN_PLACE;
    if (!KernelFindsTarget(szName, &targetStat, bExists))
        return PREPARED_FAILED;
    int nTakes = FolderTakesReplacement(pSlot, &targetStat, bExists);
    if (nTakes <= 0)
        return nTakes == 0 ? PREPARED_IN_PLACE : PREPARED_FAILED;
    *pnFd = CreateTemporary(pSlot, bExists ? 0600 : 0666);
    if (*pnFd < 0)
        return PREPARED_FAILED;
    /* A file system without mode bits (FAT) refuses the copy: the new file
       keeps the mode it was made with. */
    if (bExists && fchmod(*pnFd, targetStat.st_mode & 0777) != 0 && errno != EPERM && errno != ENOTSUP &&
        errno != EOPNOTSUPP)
    {
        int nSavedErrno = errno;
        unlinkat(pSlot->nFolderFd, pSlot->szTempName, 0);
        close(*pnFd);
        errno = nSavedErrno;
        return PREPARED_FAILED;
    }
    return PREPARED_TEMPORARY;
}

/* Opens the temporary file for the target into *ppFile, or decides for
   writing in place (1, *ppFile null); 0 with errno when the output cannot
   be prepared. The interrupts are blocked meanwhile, so that the file
   never exists without the handler knowing it. */
static int OpenReplacement(OutputSlot *pSlot, const char *szName, FILE **ppFile)
{
    sigset_t foundMask;
    BlockInterrupts(&foundMask);
    *ppFile = nullptr;
    int nFd = -1;
    int nPrepared = FindFinalName(pSlot, szName) ? PrepareReplacement(pSlot, szName, &nFd) : PREPARED_FAILED;
    if (nPrepared == PREPARED_TEMPORARY)
    {
        pSlot->nKind = OUTPUT_TEMPORARY;
        *ppFile = fdopen(nFd, "w");
        if (*ppFile == nullptr)
        {
            int nSavedErrno = errno;
            RemovePartialOutput(pSlot);
            close(nFd);
            errno = nSavedErrno;
            nPrepared = PREPARED_FAILED;
        }
    }
    RestoreMask(&foundMask);
    return nPrepared != PREPARED_FAILED;
}

/* Opens the target itself for writing, truncating it unless bDefer
   (PLAT_CreateDeferredOutput). A regular file is noted, so that a failure
   or an interrupt can remove what was written; a deferred one only once
   PLAT_StartOutput truncates it (a new, empty file at once: nothing of it
   is to be kept). */
static FILE *OpenInPlace(OutputSlot *pSlot, const char *szName, int bDefer)
{
    int nFd = open(szName, O_WRONLY | O_CREAT | O_NOCTTY | (bDefer ? 0 : O_TRUNC), 0666);
    FILE *pFile = nFd >= 0 ? fdopen(nFd, "w") : nullptr;
    if (nFd >= 0 && pFile == nullptr)
        CloseAfterFailure(nFd);
    struct stat openStat;
    if (pFile == nullptr || fstat(fileno(pFile), &openStat) != 0 || !S_ISREG(openStat.st_mode))
        return pFile;
    if (pSlot->nFolderFd == AT_FDCWD)
    {
        /* The name was not followed: only the name as given is removed. */
        size_t nLength = strlen(szName);
        if (nLength > NAME_MAX)
            return pFile;
        memcpy(pSlot->szFinalName, szName, nLength + 1);
    }
    pSlot->nInPlaceDevice = openStat.st_dev;
    pSlot->nInPlaceFile = openStat.st_ino;
    pSlot->bDeferred = bDefer && openStat.st_size > 0;
    pSlot->nKind = pSlot->bDeferred ? OUTPUT_KEPT : OUTPUT_IN_PLACE;
    return pFile;
}

/* PLAT_CreateOutput and PLAT_CreateDeferredOutput. */
static int CreateOutput(const char *szName, FILE **ppFile, int bDefer)
{
    int nSavedErrno = errno;
    *ppFile = nullptr;
    OutputSlot *pSlot = FreeSlot(g_Outputs);
    if (pSlot == nullptr)
        return 0;
    ReleaseSlot(pSlot);
    CatchInterrupts();
    if (OpenReplacement(pSlot, szName, ppFile) && *ppFile == nullptr)
        *ppFile = OpenInPlace(pSlot, szName, bDefer);
    if (*ppFile == nullptr)
    {
        ReleaseSlot(pSlot);
        RestoreInterrupts();
        return 0;
    }
    pSlot->pFile = *ppFile;
    errno = nSavedErrno;
    return 1;
}

int PLAT_CreateOutput(const char *szName, FILE **ppFile)
{
    return CreateOutput(szName, ppFile, 0);
}

int PLAT_CreateDeferredOutput(const char *szName, FILE **ppFile)
{
    return CreateOutput(szName, ppFile, 1);
}

int PLAT_StartOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    if (pSlot == nullptr || !pSlot->bDeferred)
        return 1;
    sigset_t foundMask;
    BlockInterrupts(&foundMask);
    int bTruncated = ftruncate(fileno(pFile), 0) == 0;
    if (bTruncated)
    {
        pSlot->bDeferred = 0;
        pSlot->nKind = OUTPUT_IN_PLACE;
    }
    RestoreMask(&foundMask);
    return bTruncated;
}

/* Whether a close that succeeded is to fail: the fault hook's question. */
static int CloseFails()
{
    return FAULT_HOOK(FAULT_CLOSE);
}

/* Flushes the slot's stream, syncs a regular file to the disk (a device,
   a FIFO or a pipe has nothing to sync, and fsync fails there) and closes
   it, each checked: 1 when everything written is on the disk. The stream
   is closed either way; a second call gives the first one's result. */
static int FlushSyncClose(OutputSlot *pSlot)
{
    if (pSlot->bClosed)
        return pSlot->bSynced ? 1 : (errno = EIO, 0); /* it failed before */
    struct stat openStat;
    int nFd = fileno(pSlot->pFile);
    int bOk = FlushSlotStream(pSlot);
    if (bOk && fstat(nFd, &openStat) != 0)
        bOk = 0;
    if (bOk && S_ISREG(openStat.st_mode) && (fsync(nFd) != 0 || FAULT_HOOK(FAULT_SYNC)))
        bOk = 0;
    return CloseSlotStream(pSlot, bOk, CloseFails);
}

int PLAT_SyncOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    return pSlot == nullptr || FlushSyncClose(pSlot);
}

/* Syncs the folder open as nFolderFd, so that its new names are on the
   disk too where it can be synced; the error number stays. */
static void SyncFolder(int nFolderFd)
{
    int nSavedErrno = errno;
    int nFolder = openat(nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder >= 0)
    {
        fsync(nFolder);
        close(nFolder);
    }
    errno = nSavedErrno;
}

/* Renames the slot's temporary file over its target (nothing to do for an
   output written in place or kept), interrupts blocked by the caller. 1
   on success, 0 with the error number of the rename. */
static int RenameOver(OutputSlot *pSlot)
{
    if (pSlot->nKind != OUTPUT_TEMPORARY)
    {
        pSlot->nKind = OUTPUT_KEPT;
        return 1;
    }
    if (FAULT_HOOK(FAULT_RENAME) ||
        renameat(pSlot->nFolderFd, pSlot->szTempName, pSlot->nFolderFd, pSlot->szFinalName) != 0)
        return 0;
    pSlot->nKind = OUTPUT_KEPT;
    return 1;
}

int PLAT_CommitOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    if (pSlot == nullptr || !FlushSyncClose(pSlot))
        return pSlot == nullptr;
    sigset_t foundMask;
    BlockInterrupts(&foundMask);
    int bTemporary = pSlot->nKind == OUTPUT_TEMPORARY;
    int bRenamed = RenameOver(pSlot);
    if (bRenamed && bTemporary)
        SyncFolder(pSlot->nFolderFd);
    RestoreMask(&foundMask);
    return bRenamed;
}

/* Gives the old target of an output about to be renamed over it a second
   name in its folder (a hard link: the target's name keeps it until the
   rename), so that it can be put back. Nothing to do where no old target
   is there or the output has no temporary file. 1 on success, 0 with the
   error number of the link (no hard links there, no space, a link the
   system's protections refuse). */
static int KeepAside(OutputSlot *pSlot)
{
    struct stat targetStat;
    pSlot->bAside = 0;
    if (pSlot->nKind != OUTPUT_TEMPORARY)
        return 1;
    if (fstatat(pSlot->nFolderFd, pSlot->szFinalName, &targetStat, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    size_t nSuffix = StartTempName(pSlot, pSlot->szAsideName);
    unsigned long long qwState = SuffixSeed(pSlot) ^ 0x5A5A5A5Aull;
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextTempSuffix(&qwState, pSlot->szAsideName + nSuffix);
        if (FAULT_HOOK(FAULT_KEEP_ASIDE))
            return 0;
        if (linkat(pSlot->nFolderFd, pSlot->szFinalName, pSlot->nFolderFd, pSlot->szAsideName, 0) == 0)
        {
            pSlot->bAside = 1;
            return 1;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

/* Undoes the rename of an output: its old target back from the second
   name, or, where there was none, the new file removed. 1 on success, 0
   with the error number (the old target then stays under szAsideName). */
static int PutBack(OutputSlot *pSlot)
{
    if (FAULT_HOOK(FAULT_PUT_BACK))
        return 0;
    if (pSlot->bAside)
    {
        if (renameat(pSlot->nFolderFd, pSlot->szAsideName, pSlot->nFolderFd, pSlot->szFinalName) != 0)
            return 0;
        pSlot->bAside = 0;
        return 1;
    }
    return unlinkat(pSlot->nFolderFd, pSlot->szFinalName, 0) == 0;
}

/* The second name of an old target that was replaced for good. */
static void DropAside(OutputSlot *pSlot)
{
    int nSavedErrno = errno;
    if (pSlot->bAside)
        unlinkat(pSlot->nFolderFd, pSlot->szAsideName, 0);
    pSlot->bAside = 0;
    errno = nSavedErrno;
}

/* The renames of PLAT_CommitPair, interrupts blocked by the caller. */
static int RenamePair(OutputSlot *pOne, OutputSlot *pTwo, PairFailure *pFailure)
{
    int bRenamesOne = pOne->nKind == OUTPUT_TEMPORARY;
    if (IsSameTarget(pOne, pTwo))
    {
        pFailure->bSameTarget = 1;
        errno = 0;
        return 0;
    }
    if (!KeepAside(pOne))
        return 0;
    if (!RenameOver(pOne))
    {
        DropAside(pOne);
        return 0;
    }
    pFailure->bSecond = 1;
    if (!RenameOver(pTwo))
    {
        int nRenameErrno = errno;
        if (bRenamesOne && !PutBack(pOne))
            pFailure->nPutBackError = errno != 0 ? errno : EIO;
        SyncFolder(pOne->nFolderFd);
        errno = nRenameErrno;
        return 0;
    }
    DropAside(pOne);
    SyncFolder(pOne->nFolderFd);
    SyncFolder(pTwo->nFolderFd);
    return 1;
}

/* RenamePair with the interrupts blocked: one caught meanwhile ends the
   run once the pair is complete or undone. */
static int RenamePairBlocked(OutputSlot *pOne, OutputSlot *pTwo, PairFailure *pFailure)
{
    sigset_t foundMask;
    BlockInterrupts(&foundMask);
    int bDone = RenamePair(pOne, pTwo, pFailure);
    RestoreMask(&foundMask);
    return bDone;
}

int PLAT_CommitPair(FILE *pFirst, FILE *pSecond, PairFailure *pFailure)
{
    return CommitSlotPair(g_Outputs, pFirst, pSecond, pFailure, FlushSyncClose, RenamePairBlocked);
}

int PLAT_CloseOutput(FILE *pFile, int bDiscard)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    int bClosed = pSlot != nullptr && pSlot->bClosed ? 1 : fclose(pFile) == 0;
    int nSavedErrno = errno;
    if (pSlot != nullptr)
    {
        sigset_t foundMask;
        BlockInterrupts(&foundMask);
        if (bDiscard)
            RemovePartialOutput(pSlot);
        ReleaseSlot(pSlot);
        RestoreInterrupts();
        RestoreMask(&foundMask);
    }
    errno = nSavedErrno;
    return bClosed;
}
