/*
 * target_windows.cpp: the target of an output on Windows: the checks of
 * which file a name is (the system's full-path rules, the console
 * device), the temporary file beside it, and its durable replacement
 * (a move that writes through, the old target moved aside and back).
 */
#include "platform/slots.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>

#include "platform/tempname.h"

const char *PLAT_FileNamePart(const char *szPath)
{
    const char *szFile = szPath;
    for (const char *p = szPath; *p != '\0'; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            szFile = p + 1;
    return szFile;
}

int PLAT_IsSameFile(FILE *pOpen, const char *szName)
{
    static wchar_t wszWideName[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bSame = WidenName(szName, wszWideName) && IsSameFileAs(StreamHandle(pOpen), wszWideName);
    errno = nSavedErrno;
    return bSame;
}

/* Puts the full path of pwszName into pwszFull as the system resolves it
   (GetFullPathNameW: "." and ".." parts gone, "/" made "\\"), the
   trailing dots and blanks of its last part dropped as Windows drops
   them; *pnFolder: the units of its folder part, with its last
   separator. */
static int FullPathOf(const wchar_t *pwszName, wchar_t *pwszFull, size_t *pnFolder)
{
    DWORD dwFull = GetFullPathNameW(pwszName, WIDE_NAME_SIZE, pwszFull, nullptr);
    if (dwFull == 0 || dwFull >= WIDE_NAME_SIZE)
        return 0;
    size_t nFolder = 0;
    for (size_t i = 0; pwszFull[i] != L'\0'; i++)
        if (pwszFull[i] == L'\\' || pwszFull[i] == L'/')
            nFolder = i + 1;
    size_t nEnd = wcslen(pwszFull);
    while (nEnd > nFolder && (pwszFull[nEnd - 1] == L'.' || pwszFull[nEnd - 1] == L' '))
        nEnd--;
    pwszFull[nEnd] = L'\0';
    *pnFolder = nFolder;
    return nEnd > nFolder;
}

/* 1 when the names pwszOne and pwszOther lead to one target: the same
   folder by identity and the same final name without case, or two names
   of one existing file. */
static int IsSameTargetName(const wchar_t *pwszOne, const wchar_t *pwszOther)
{
    static wchar_t wszFullOne[WIDE_NAME_SIZE], wszFullOther[WIDE_NAME_SIZE];
    size_t nOneFolder = 0, nOtherFolder = 0;
    if (!FullPathOf(pwszOne, wszFullOne, &nOneFolder) || !FullPathOf(pwszOther, wszFullOther, &nOtherFolder))
        return 0;
    FileIdentity one, other;
    if (GetNameIdentity(wszFullOne, 0, &one) && GetNameIdentity(wszFullOther, 0, &other))
        return IsSameIdentity(&one, &other);
    if (CompareStringOrdinal(wszFullOne + nOneFolder, -1, wszFullOther + nOtherFolder, -1, TRUE) != CSTR_EQUAL)
        return 0;
    wchar_t wchOne = wszFullOne[nOneFolder], wchOther = wszFullOther[nOtherFolder];
    wszFullOne[nOneFolder] = L'\0';
    wszFullOther[nOtherFolder] = L'\0';
    int bSame = GetNameIdentity(wszFullOne, 0, &one) && GetNameIdentity(wszFullOther, 0, &other) &&
                IsSameIdentity(&one, &other);
    wszFullOne[nOneFolder] = wchOne;
    wszFullOther[nOtherFolder] = wchOther;
    return bSame;
}

int PLAT_IsSameOutput(const char *szOne, const char *szOther)
{
    static wchar_t wszWideOne[WIDE_NAME_SIZE], wszWideOther[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bSame = WidenName(szOne, wszWideOne) && WidenName(szOther, wszWideOther) &&
                IsSameTargetName(wszWideOne, wszWideOther);
    errno = nSavedErrno;
    return bSame;
}

/* The length in UTF-16 units of the folder part of pwszName: up to its
   last separator, or past a drive prefix ("C:name"). */
static size_t FolderPartLength(const wchar_t *pwszName)
{
    size_t nFolder = 0;
    for (size_t i = 0; pwszName[i] != L'\0'; i++)
        if (pwszName[i] == L'\\' || pwszName[i] == L'/' || (i == 1 && pwszName[i] == L':'))
            nFolder = i + 1;
    return nFolder;
}

/* 1 when pwszName is the console device by name: CON, CONIN$ or CONOUT$
   in any case, in any folder, with or without an extension or a colon, or
   whatever else Windows turns into one of those devices (trailing blanks,
   "CON .c"). */
static int IsConsoleName(const wchar_t *pwszName)
{
    static const wchar_t *const pwszConsoleNames[] = {L"CON", L"CONOUT$", L"CONIN$"};
    const wchar_t *pwszBase = pwszName + FolderPartLength(pwszName);
    size_t nBase = wcscspn(pwszBase, L".:");
    for (const wchar_t *pwszConsole : pwszConsoleNames)
        if (nBase == wcslen(pwszConsole) && _wcsnicmp(pwszBase, pwszConsole, nBase) == 0)
            return 1;
    static wchar_t wszFullPath[WIDE_NAME_SIZE];
    DWORD dwFull = GetFullPathNameW(pwszName, WIDE_NAME_SIZE, wszFullPath, nullptr);
    if (dwFull == 0 || dwFull >= WIDE_NAME_SIZE)
        return 0;
    for (const wchar_t *pwszConsole : pwszConsoleNames)
        if (_wcsnicmp(wszFullPath, L"\\\\.\\", 4) == 0 && _wcsicmp(wszFullPath + 4, pwszConsole) == 0)
            return 1;
    return 0;
}

int PLAT_IsConsoleFile(const char *szName)
{
    static wchar_t wszWideName[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bConsole = 0;
    if (WidenName(szName, wszWideName))
    {
        bConsole = IsConsoleName(wszWideName);
        for (int nFd = 1; nFd <= 2 && !bConsole; nFd++)
        {
            HANDLE hConsole = (HANDLE)_get_osfhandle(nFd);
            bConsole = hConsole != INVALID_HANDLE_VALUE && GetFileType(hConsole) == FILE_TYPE_DISK &&
                       IsSameFileAs(hConsole, wszWideName);
        }
    }
    errno = nSavedErrno;
    return bConsole;
}

/* Makes a stream of the open handle hFile, closing it on failure. */
static int StreamOfHandle(HANDLE hFile, FILE **ppFile)
{
    int nFd = _open_osfhandle((intptr_t)hFile, _O_WRONLY | _O_BINARY);
    if (nFd < 0)
    {
        CloseHandle(hFile);
        return 0;
    }
    *ppFile = _fdopen(nFd, "wb");
    if (*ppFile != nullptr)
        return 1;
    int nSavedErrno = errno;
    _close(nFd);
    errno = nSavedErrno;
    return 0;
}

/* Opens pwszName for writing with nDisposition (CREATE_ALWAYS truncates,
   CREATE_NEW makes a new file, OPEN_EXISTING only tries). Others may read,
   write and delete it meanwhile: the control handler deletes it by name.
   INVALID_HANDLE_VALUE with the Win32 error set on failure. */
static HANDLE OpenForWriting(const wchar_t *pwszName, DWORD dwDisposition)
{
    return CreateFileW(pwszName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}


/* Whether a temporary file may replace the target: it does not exist, or
   it is a file on disk that may be opened for writing, as writing it in
   place would (a read-only file is refused with the error of that open).
   A folder, a link or a device is written in place. A target gone between
   the look at it and the open (another run moved it aside to replace it)
   is raced. Nothing is truncated. */
static int JudgeTarget(const OutputTarget *pTarget)
{
    DWORD dwAttributes = GetFileAttributesW(pTarget->wszFinalName);
    /* A name that cannot be looked at (a missing folder, a character
       Windows reserves, a device on some systems) is opened as it is, so
       that the error is the one of that open. */
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? PREPARED_TEMPORARY : PREPARED_IN_PLACE;
    if ((dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return PREPARED_IN_PLACE;
    HANDLE hTarget = OpenForWriting(pTarget->wszFinalName, OPEN_EXISTING);
    if (hTarget == INVALID_HANDLE_VALUE)
    {
        DWORD dwError = GetLastError();
        SetErrnoFromWin32(dwError);
        return dwError == ERROR_FILE_NOT_FOUND ? PREPARED_RACED : PREPARED_FAILED;
    }
    int bDisk = GetFileType(hTarget) == FILE_TYPE_DISK;
    CloseHandle(hTarget);
    return bDisk ? PREPARED_TEMPORARY : PREPARED_IN_PLACE;
}

/* The UTF-16 units of the longest start of pwszBase (nBase units) whose
   UTF-8 form has at most nBytes bytes, never ending between the two units
   of a surrogate pair. */
static size_t FittingPrefix(const wchar_t *pwszBase, size_t nBase, size_t nBytes)
{
    size_t nUnits = 0, nUsed = 0;
    while (nUnits < nBase)
    {
        wchar_t wch = pwszBase[nUnits];
        int bPair = wch >= 0xD800 && wch <= 0xDBFF && nUnits + 1 < nBase && pwszBase[nUnits + 1] >= 0xDC00 &&
                    pwszBase[nUnits + 1] <= 0xDFFF;
        size_t nCharBytes = bPair ? 4 : wch < 0x80 ? 1 : wch < 0x800 ? 2 : 3;
        if (nUsed + nCharBytes > nBytes)
            break;
        nUsed += nCharBytes;
        nUnits += bPair ? 2 : 1;
    }
    return nUnits;
}

/* Puts the target's folder, "." + its name + "." into pwszTemp (the
   temporary or the kept-aside name), the name cut between two characters so that the whole name with
   its suffix stays within 255 bytes of UTF-8 (so also within the 255
   UTF-16 units a name may have, and within the bytes a file system that
   stores UTF-8, as under Wine, takes); returns where the suffix goes. */
static size_t StartTempName(const OutputTarget *pTarget, wchar_t *pwszTemp)
{
    enum { MAX_NAME_BYTES = 255 };
    const wchar_t *pwszFinal = pTarget->wszFinalName;
    size_t nFolder = FolderPartLength(pwszFinal);
    size_t nBase = FittingPrefix(pwszFinal + nFolder, wcslen(pwszFinal + nFolder),
                                 MAX_NAME_BYTES - TEMP_SUFFIX_LENGTH - 2);
    wmemcpy(pwszTemp, pwszFinal, nFolder);
    pwszTemp[nFolder] = L'.';
    wmemcpy(pwszTemp + nFolder + 1, pwszFinal + nFolder, nBase);
    pwszTemp[nFolder + nBase + 1] = L'.';
    pwszTemp[nFolder + nBase + 2 + TEMP_SUFFIX_LENGTH] = L'\0';
    return nFolder + nBase + 2;
}

/* A seed for the slot's name suffixes: the clock, the process and the
   slot. */
static unsigned long long SuffixSeed(const OutputSlot *pSlot)
{
    return GetTickCount64() ^ ((unsigned long long)GetCurrentProcessId() << 40) ^
           (unsigned long long)(pSlot - g_Outputs);
}

/* Puts the next suffix into the name at pwszSuffix. */
static void NextSuffix(unsigned long long *pqwState, wchar_t *pwszSuffix)
{
    char chSuffix[TEMP_SUFFIX_LENGTH];
    NextTempSuffix(pqwState, chSuffix);
    for (int i = 0; i < TEMP_SUFFIX_LENGTH; i++)
        pwszSuffix[i] = (wchar_t)chSuffix[i];
}

/* Creates the temporary file beside the target. INVALID_HANDLE_VALUE
   with the Win32 error set when none can be made there. */
static HANDLE CreateTemporary(OutputSlot *pSlot)
{
    OutputTarget *pTarget = &pSlot->target;
    if (FolderPartLength(pTarget->wszFinalName) + 255 >= WIDE_NAME_SIZE)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    wchar_t *pwszSuffix = pTarget->wszTempName + StartTempName(pTarget, pTarget->wszTempName);
    unsigned long long qwState = SuffixSeed(pSlot);
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextSuffix(&qwState, pwszSuffix);
        HANDLE hTemp = OpenForWriting(pTarget->wszTempName, CREATE_NEW);
        if (hTemp != INVALID_HANDLE_VALUE || (GetLastError() != ERROR_FILE_EXISTS &&
                                              GetLastError() != ERROR_ALREADY_EXISTS))
            return hTemp;
    }
    return INVALID_HANDLE_VALUE;
}

int NameTarget(OutputSlot *pSlot, const char *szName)
{
    if (!WidenName(szName, pSlot->target.wszFinalName))
        return 0;
    /* As with the source: EISDIR, where the runtime would say EACCES. */
    if (IsFolder(pSlot->target.wszFinalName))
    {
        errno = EISDIR;
        return 0;
    }
    return 1;
}

/* Decides for writing in place where the target is no file on disk, the
   folder may not be written by this user (Windows says so only by
   refusing the create), or the path has no room for the longer name. */
int PrepareReplacement(OutputSlot *pSlot, const char *szName, FILE **ppFile)
{
    (void)szName;
    int nPrepared = JudgeTarget(&pSlot->target);
    HANDLE hTemp = nPrepared == PREPARED_TEMPORARY ? CreateTemporary(pSlot) : INVALID_HANDLE_VALUE;
    if (nPrepared == PREPARED_TEMPORARY && hTemp == INVALID_HANDLE_VALUE)
    {
        DWORD dwError = GetLastError();
        /* A path that fits the system's limit only without the prefix and
           suffix has no room for a temporary file either. */
        nPrepared = dwError == ERROR_ACCESS_DENIED || dwError == ERROR_FILENAME_EXCED_RANGE ? PREPARED_IN_PLACE
                                                                                           : PREPARED_FAILED;
        SetErrnoFromWin32(dwError);
    }
    if (hTemp != INVALID_HANDLE_VALUE && !StreamOfHandle(hTemp, ppFile))
    {
        int nSavedErrno = errno;
        RemoveTemporary(&pSlot->target);
        errno = nSavedErrno;
        nPrepared = PREPARED_FAILED;
    }
    return nPrepared;
}

/* A deferred target is noted only once PLAT_StartOutput truncates it (an
   empty one at once). */
FILE *OpenInPlace(OutputSlot *pSlot, const char *szName, int bDefer)
{
    (void)szName;
    FILE *pFile = nullptr;
    InterruptGuard guard;
    BlockInterrupts(&guard);
    HANDLE hTarget = OpenForWriting(pSlot->target.wszFinalName, bDefer ? OPEN_ALWAYS : CREATE_ALWAYS);
    LARGE_INTEGER size;
    if (hTarget == INVALID_HANDLE_VALUE)
        SetErrnoFromWin32(GetLastError());
    else if (GetFileType(hTarget) == FILE_TYPE_DISK && GetFileIdentity(hTarget, &pSlot->target.inPlaceIdentity))
    {
        pSlot->bDeferred = bDefer && GetFileSizeEx(hTarget, &size) != 0 && size.QuadPart > 0;
        pSlot->nKind = pSlot->bDeferred ? OUTPUT_KEPT : OUTPUT_IN_PLACE;
    }
    if (hTarget != INVALID_HANDLE_VALUE && !StreamOfHandle(hTarget, &pFile))
    {
        if (pSlot->nKind == OUTPUT_IN_PLACE)
            RemoveInPlace(&pSlot->target);
        pSlot->nKind = OUTPUT_KEPT;
    }
    AllowInterrupts(&guard);
    return pFile;
}

int RemoveTemporary(const OutputTarget *pTarget)
{
    if (DeleteFileW(pTarget->wszTempName) != 0)
        return 1;
    SetErrnoFromWin32(GetLastError());
    return 0;
}

void RemoveInPlace(const OutputTarget *pTarget)
{
    FileIdentity nameInfo;
    if (GetNameIdentity(pTarget->wszFinalName, FILE_FLAG_OPEN_REPARSE_POINT, &nameInfo) &&
        IsSameIdentity(&nameInfo, &pTarget->inPlaceIdentity))
        DeleteFileW(pTarget->wszFinalName);
}

/* A run that has just replaced the same target still holds it open until
   it ends, and Windows refuses to replace an open file: worth another
   try. */
int ReplaceTarget(OutputTarget *pTarget)
{
    if (MoveFileExW(pTarget->wszTempName, pTarget->wszFinalName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        0)
        return 1;
    DWORD dwError = GetLastError();
    SetErrnoFromWin32(dwError);
    return dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION ? -1 : 0;
}

/* The moves write through: nothing left to sync. */
void SyncFolder(const OutputTarget *pTarget)
{
    (void)pTarget;
}

int IsSameTarget(const OutputTarget *pOne, const OutputTarget *pOther)
{
    return IsSameTargetName(pOne->wszFinalName, pOther->wszFinalName);
}

/* The old target is moved to its second name; one gone since it was
   looked at (another run moved it aside too), or held open meanwhile by a
   run that reads it to compare, is raced. */
int KeepAside(OutputSlot *pSlot)
{
    OutputTarget *pTarget = &pSlot->target;
    pTarget->bAside = 0;
    if (GetFileAttributesW(pTarget->wszFinalName) == INVALID_FILE_ATTRIBUTES)
        return 1;
    wchar_t *pwszSuffix = pTarget->wszAsideName + StartTempName(pTarget, pTarget->wszAsideName);
    unsigned long long qwState = SuffixSeed(pSlot) ^ 0x5A5A5A5Aull;
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextSuffix(&qwState, pwszSuffix);
        if (MoveFileExW(pTarget->wszFinalName, pTarget->wszAsideName, MOVEFILE_WRITE_THROUGH) != 0)
        {
            pTarget->bAside = 1;
            return 1;
        }
        DWORD dwError = GetLastError();
        if (dwError != ERROR_ALREADY_EXISTS && dwError != ERROR_FILE_EXISTS)
        {
            SetErrnoFromWin32(dwError);
            return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_SHARING_VIOLATION ||
                           dwError == ERROR_ACCESS_DENIED
                       ? -1
                       : 0;
        }
    }
    SetErrnoFromWin32(ERROR_ALREADY_EXISTS);
    return 0;
}

/* The old target was moved away: it is moved back. */
void UndoKeepAside(OutputTarget *pTarget)
{
    int nSavedErrno = errno;
    if (pTarget->bAside)
        RenameAsideBack(pTarget);
    errno = nSavedErrno;
}

int RenameAsideBack(OutputTarget *pTarget)
{
    if (MoveFileExW(pTarget->wszAsideName, pTarget->wszFinalName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0)
    {
        SetErrnoFromWin32(GetLastError());
        return 0;
    }
    pTarget->bAside = 0;
    return 1;
}

int RemoveTarget(const OutputTarget *pTarget)
{
    if (DeleteFileW(pTarget->wszFinalName) != 0)
        return 1;
    SetErrnoFromWin32(GetLastError());
    return 0;
}

int DropAside(OutputTarget *pTarget)
{
    int bDropped = !pTarget->bAside || DeleteFileW(pTarget->wszAsideName) != 0;
    if (!bDropped)
        SetErrnoFromWin32(GetLastError());
    pTarget->bAside = 0;
    return bDropped;
}

/* The name is the one within the full name as given, converted back. */
void LeftoverName(const OutputTarget *pTarget, int bAside, char *szName, size_t nSize)
{
    const wchar_t *pwszName = bAside ? pTarget->wszAsideName : pTarget->wszTempName;
    pwszName += FolderPartLength(pwszName);
    if (WideCharToMultiByte(CP_UTF8, 0, pwszName, -1, szName, (int)nSize, nullptr, nullptr) == 0 && nSize > 0)
        szName[0] = '\0';
}

/* Only a file on a disk is positioned: the C library's seek on a pipe or
   the console does not fail as it should. */
int PLAT_OutputPosition(FILE *pFile, unsigned long long *pqwOffset)
{
    if (GetFileType((HANDLE)_get_osfhandle(_fileno(pFile))) != FILE_TYPE_DISK)
    {
        errno = ESPIPE;
        return 0;
    }
    long long nOffset = _ftelli64(pFile);
    if (nOffset < 0)
        return 0;
    *pqwOffset = (unsigned long long)nOffset;
    return 1;
}

int PLAT_RewriteOutput(FILE *pFile, unsigned long long qwOffset, const void *pBytes, size_t nBytes)
{
    return _fseeki64(pFile, (long long)qwOffset, SEEK_SET) == 0 && fwrite(pBytes, 1, nBytes, pFile) == nBytes &&
           _fseeki64(pFile, 0, SEEK_END) == 0;
}
