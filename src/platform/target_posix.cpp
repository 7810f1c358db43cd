/*
 * target_posix.cpp: the target of an output on POSIX systems: its name
 * followed through symbolic links to its folder, the checks of which file
 * a name is, the temporary file beside it, and its durable replacement
 * (rename, kept-aside old target, synced folder).
 */
#include "platform/slots.h"

#include <cstring>
#include <ctime>

#include <sys/ioctl.h>
#include <sys/stat.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "platform/faults.h"
#include "platform/tempname.h"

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

/* A folder opened only to name files in it: search permission is all it
   needs where the system has such an open. */
#if defined(O_PATH)
static const int FOLDER_OPEN_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
static const int FOLDER_OPEN_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
static const int FOLDER_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

/* Link contents while a target's name is followed; a name given on the
   command line fits as well. */
static char g_szLinkText[PATH_MAX];

/* Splits szPath (modified meanwhile, restored) at its last slash: the
   folder part, opened relative to the folder nFromFd, replaces the slot's
   folder, and the last part becomes the target's name. */
static int EnterFolderOf(OutputTarget *pTarget, int nFromFd, char *szPath)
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
    if (pTarget->nFolderFd != AT_FDCWD)
        close(pTarget->nFolderFd);
    pTarget->nFolderFd = nFolderFd;
    memmove(pTarget->szFinalName, szLast, nLength + 1);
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
static int FindFinalName(OutputTarget *pTarget, const char *szName)
{
    enum { MAX_LINKS = 40 };
    size_t nLength = strlen(szName);
    if (nLength >= sizeof(g_szLinkText))
    {
        errno = ENAMETOOLONG;
        return 0;
    }
    memcpy(g_szLinkText, szName, nLength + 1);
    pTarget->bThroughDescriptor = 0;
    if (!EnterFolderOf(pTarget, AT_FDCWD, g_szLinkText))
        return 0;
    for (int nLinks = 0; nLinks < MAX_LINKS; nLinks++)
    {
        ssize_t nText = FAULT_HOOK(FAULT_READLINK)
                            ? -1
                            : readlinkat(pTarget->nFolderFd, pTarget->szFinalName, g_szLinkText, sizeof(g_szLinkText) - 1);
        if (nText < 0)
            return errno == EINVAL || errno == ENOENT;
        g_szLinkText[nText] = '\0';
        if (IsProcessFolder(pTarget->nFolderFd))
            pTarget->bThroughDescriptor = 1;
        if (!EnterFolderOf(pTarget, pTarget->nFolderFd, g_szLinkText))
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

int IsSameTarget(const OutputTarget *pOne, const OutputTarget *pOther)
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
    static OutputTarget targets[2];
    int nSavedErrno = errno;
    for (OutputTarget &target : targets)
        target.nFolderFd = AT_FDCWD;
    int bSame = FindFinalName(&targets[0], szOne) && FindFinalName(&targets[1], szOther) &&
                IsSameTarget(&targets[0], &targets[1]);
    for (OutputTarget &target : targets)
        if (target.nFolderFd != AT_FDCWD)
            close(target.nFolderFd);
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
              (pSlot->target.bThroughDescriptor && fstatat(slot.target.nFolderFd, ".", &ownStat, 0) == 0 &&
              ownStat.st_dev == pTargetStat->st_dev && ownStat.st_ino == pTargetStat->st_ino)))
            return 1;
    return 0;
}

/* The check of the links followed by hand against the kernel's own
   following of szName (which applies the system's link protections, such
   as fs.protected_symlinks): an existing regular target is opened for
   writing as given, without creating, truncating, waiting or taking a
   terminal, and must be the file found by hand; a missing one must be
   missing for the kernel too. 1 when they agree, 0 with the kernel's
   error; -1 where another writer may have changed the target since it was
   found: the name leads elsewhere now (EAGAIN), or nowhere (ENOENT). */
static int KernelFindsTarget(const char *szName, const struct stat *pTargetStat, int bExists)
{
    if (!bExists)
    {
#if defined(O_PATH)
        int nFd = open(szName, O_PATH | O_CLOEXEC);
        if (nFd < 0)
            return errno == ENOENT ? 1 : 0;
        close(nFd);
        errno = EAGAIN;
        return -1;
#else
        return 1;
#endif
    }
    int nFd = FAULT_HOOK(FAULT_TARGET_OPEN) ? -1 : open(szName, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (nFd < 0)
        return errno == ENOENT ? -1 : 0;
    struct stat openStat;
    int bSame = fstat(nFd, &openStat) == 0 && openStat.st_dev == pTargetStat->st_dev &&
                openStat.st_ino == pTargetStat->st_ino;
    close(nFd);
    if (bSame)
        return 1;
    errno = EAGAIN;
    return -1;
}
/* 1 when the folder is append-only (Linux's chattr +a): it takes new
   names, but none may be renamed or removed there. The flags come back as
   an int, whatever the request's declared type says: a long would read
   them in its wrong half on a big-endian system. */
static int IsAppendOnlyFolder(const OutputTarget *pTarget)
{
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    int nSavedErrno = errno;
    int nFd = openat(pTarget->nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    int nFlags = 0;
    int bAppendOnly = nFd >= 0 && ioctl(nFd, FS_IOC_GETFLAGS, &nFlags) == 0 && (nFlags & FS_APPEND_FL) != 0;
    if (nFd >= 0)
        close(nFd);
    errno = nSavedErrno;
    return bAppendOnly;
#else
    (void)pTarget;
    return 0;
#endif
}

/* Whether a temporary file can replace the target in its folder: 1 when
   it can, 0 when the target is to be written in place (the folder is not
   writable and searchable for this user, it is append-only, or it is
   sticky and the target belongs to neither this user nor the folder's
   owner), -1 with errno when the question itself failed. */
static int FolderTakesReplacement(const OutputTarget *pTarget, const struct stat *pTargetStat, int bExists)
{
    struct stat folderStat;
    if (fstat(pTarget->nFolderFd, &folderStat) != 0)
        return -1;
    if (faccessat(pTarget->nFolderFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? 0 : -1;
    if (IsAppendOnlyFolder(pTarget))
        return 0;
    uid_t nUser = geteuid();
    if (bExists && (folderStat.st_mode & S_ISVTX) && pTargetStat->st_uid != nUser && folderStat.st_uid != nUser)
        return 0;
    return 1;
}

/* The longest name the target's folder takes. */
static size_t FolderNameLimit(const OutputTarget *pTarget)
{
    int nSavedErrno = errno;
    long nLimit = fpathconf(pTarget->nFolderFd, _PC_NAME_MAX);
    errno = nSavedErrno;
    return nLimit > 0 && nLimit < NAME_MAX ? (size_t)nLimit : NAME_MAX;
}

/* Puts "." + the target's name + "." into szTemp (the target's temporary
   or kept-aside name), the name cut (at a UTF-8 character boundary) so
   that the whole name with its suffix fits the folder's limit; returns
   where the suffix goes. */
static size_t StartTempName(const OutputTarget *pTarget, char *szTemp)
{
    size_t nLength = strlen(pTarget->szFinalName);
    size_t nRoom = FolderNameLimit(pTarget) - TEMP_SUFFIX_LENGTH - 2;
    if (nLength > nRoom)
    {
        nLength = nRoom;
        while (nLength > 0 && ((unsigned char)pTarget->szFinalName[nLength] & 0xC0) == 0x80)
            nLength--;
    }
    szTemp[0] = '.';
    memcpy(szTemp + 1, pTarget->szFinalName, nLength);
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
    OutputTarget *pTarget = &pSlot->target;
    size_t nSuffix = StartTempName(pTarget, pTarget->szTempName);
    unsigned long long qwState = SuffixSeed(pSlot);
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextTempSuffix(&qwState, pTarget->szTempName + nSuffix);
        if (FAULT_HOOK(FAULT_CREATE))
            return -1;
        int nFd = openat(pTarget->nFolderFd, pTarget->szTempName,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, nMode);
        if (nFd >= 0 || errno != EEXIST)
            return nFd;
    }
    return -1;
}

/* Removes the temporary file open as nFd and closes it after a failure,
   keeping the error number of that failure. */
static void DiscardTemporary(const OutputTarget *pTarget, int nFd)
{
    int nSavedErrno = errno;
    RemoveTemporary(pTarget);
    close(nFd);
    errno = nSavedErrno;
}

/* Makes the temporary file that will replace the target found by
   FindFinalName (its descriptor in *pnFd), or decides for writing in
   place: a target that is no regular file, or a folder where no
   temporary file can replace it. A target changed since it was found is
   raced; any other failure fails. */
static int PrepareTemporary(OutputSlot *pSlot, const char *szName, int *pnFd)
{
    OutputTarget *pTarget = &pSlot->target;
    struct stat targetStat;
    int bExists = fstatat(pTarget->nFolderFd, pTarget->szFinalName, &targetStat, AT_SYMLINK_NOFOLLOW) == 0;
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
    int nFound = KernelFindsTarget(szName, &targetStat, bExists);
    if (nFound <= 0)
        return nFound < 0 ? PREPARED_RACED : PREPARED_FAILED;
    int nTakes = FolderTakesReplacement(pTarget, &targetStat, bExists);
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
        DiscardTemporary(pTarget, *pnFd);
        return PREPARED_FAILED;
    }
    return PREPARED_TEMPORARY;
}

int NameTarget(OutputSlot *pSlot, const char *szName)
{
    (void)pSlot;
    (void)szName;
    return 1;
}

int PrepareReplacement(OutputSlot *pSlot, const char *szName, FILE **ppFile)
{
    int nFd = -1;
    int nPrepared = FindFinalName(&pSlot->target, szName) ? PrepareTemporary(pSlot, szName, &nFd) : PREPARED_FAILED;
    if (nPrepared != PREPARED_TEMPORARY)
        return nPrepared;
    *ppFile = fdopen(nFd, "w");
    if (*ppFile != nullptr)
        return PREPARED_TEMPORARY;
    DiscardTemporary(&pSlot->target, nFd);
    return PREPARED_FAILED;
}

/* A new, empty file written in place is noted at once: nothing of it is
   to be kept. */
FILE *OpenInPlace(OutputSlot *pSlot, const char *szName, int bDefer)
{
    int nFd = open(szName, O_WRONLY | O_CREAT | O_NOCTTY | (bDefer ? 0 : O_TRUNC), 0666);
    FILE *pFile = nFd >= 0 ? fdopen(nFd, "w") : nullptr;
    if (nFd >= 0 && pFile == nullptr)
        CloseAfterFailure(nFd);
    struct stat openStat;
    if (pFile == nullptr || fstat(fileno(pFile), &openStat) != 0 || !S_ISREG(openStat.st_mode))
        return pFile;
    OutputTarget *pTarget = &pSlot->target;
    if (pTarget->nFolderFd == AT_FDCWD)
    {
        /* The name was not followed: only the name as given is removed. */
        size_t nLength = strlen(szName);
        if (nLength > NAME_MAX)
            return pFile;
        memcpy(pTarget->szFinalName, szName, nLength + 1);
    }
    pTarget->nInPlaceDevice = openStat.st_dev;
    pTarget->nInPlaceFile = openStat.st_ino;
    pSlot->bDeferred = bDefer && openStat.st_size > 0;
    pSlot->nKind = pSlot->bDeferred ? OUTPUT_KEPT : OUTPUT_IN_PLACE;
    return pFile;
}

int RemoveTemporary(const OutputTarget *pTarget)
{
    return !FAULT_HOOK(FAULT_REMOVE) && unlinkat(pTarget->nFolderFd, pTarget->szTempName, 0) == 0;
}

void RemoveInPlace(const OutputTarget *pTarget)
{
    struct stat nameStat;
    if (fstatat(pTarget->nFolderFd, pTarget->szFinalName, &nameStat, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(nameStat.st_mode) && nameStat.st_dev == pTarget->nInPlaceDevice &&
        nameStat.st_ino == pTarget->nInPlaceFile)
        unlinkat(pTarget->nFolderFd, pTarget->szFinalName, 0);
}

int ReplaceTarget(OutputTarget *pTarget)
{
    return renameat(pTarget->nFolderFd, pTarget->szTempName, pTarget->nFolderFd, pTarget->szFinalName) == 0;
}

void SyncFolder(const OutputTarget *pTarget)
{
    int nSavedErrno = errno;
    int nFolder = openat(pTarget->nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder >= 0)
    {
        fsync(nFolder);
        close(nFolder);
    }
    errno = nSavedErrno;
}

/* The second name is a hard link: the target's name keeps the old file
   until the rename. The link fails where the file system has no hard
   links, has no space, or the system's protections refuse it; it fails
   with ENOENT where another writer renamed a new file over the name after
   it was found (the old file then has no name left to link). */
int KeepAside(OutputSlot *pSlot)
{
    OutputTarget *pTarget = &pSlot->target;
    struct stat targetStat;
    pTarget->bAside = 0;
    if (fstatat(pTarget->nFolderFd, pTarget->szFinalName, &targetStat, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    size_t nSuffix = StartTempName(pTarget, pTarget->szAsideName);
    unsigned long long qwState = SuffixSeed(pSlot) ^ 0x5A5A5A5Aull;
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextTempSuffix(&qwState, pTarget->szAsideName + nSuffix);
        if (!FAULT_HOOK(FAULT_KEEP_ASIDE) &&
            linkat(pTarget->nFolderFd, pTarget->szFinalName, pTarget->nFolderFd, pTarget->szAsideName, 0) == 0)
        {
            pTarget->bAside = 1;
            return 1;
        }
        if (errno != EEXIST)
            return errno == ENOENT ? -1 : 0;
    }
    return 0;
}

/* The old target kept its name: only the second name goes. */
void UndoKeepAside(OutputTarget *pTarget)
{
    int nSavedErrno = errno;
    DropAside(pTarget);
    errno = nSavedErrno;
}

int RenameAsideBack(OutputTarget *pTarget)
{
    if (renameat(pTarget->nFolderFd, pTarget->szAsideName, pTarget->nFolderFd, pTarget->szFinalName) != 0)
        return 0;
    pTarget->bAside = 0;
    return 1;
}

int RemoveTarget(const OutputTarget *pTarget)
{
    return unlinkat(pTarget->nFolderFd, pTarget->szFinalName, 0) == 0;
}

int DropAside(OutputTarget *pTarget)
{
    int bDropped = !pTarget->bAside ||
                   (!FAULT_HOOK(FAULT_REMOVE) && unlinkat(pTarget->nFolderFd, pTarget->szAsideName, 0) == 0);
    pTarget->bAside = 0;
    return bDropped;
}

void LeftoverName(const OutputTarget *pTarget, int bAside, char *szName, size_t nSize)
{
    snprintf(szName, nSize, "%s", bAside ? pTarget->szAsideName : pTarget->szTempName);
}

int PLAT_OutputPosition(FILE *pFile, unsigned long long *pqwOffset)
{
    off_t nOffset = ftello(pFile);
    if (nOffset < 0)
        return 0;
    *pqwOffset = (unsigned long long)nOffset;
    return 1;
}

int PLAT_RewriteOutput(FILE *pFile, unsigned long long qwOffset, const void *pBytes, size_t nBytes)
{
    return fseeko(pFile, (off_t)qwOffset, SEEK_SET) == 0 && fwrite(pBytes, 1, nBytes, pFile) == nBytes &&
           fseeko(pFile, 0, SEEK_END) == 0;
}
