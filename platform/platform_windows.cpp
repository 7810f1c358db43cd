/*
 * platform_windows.cpp: the operating-system services of platform.h on
 * Windows, through the Win32 API and the C runtime's low-level I/O.
 *
 * Names are UTF-8 inside the tools, as on POSIX systems: the command line
 * is read as UTF-16 and converted, and every file is opened by its UTF-16
 * name, so generated files and file names hold the same bytes as there.
 * Standard output, standard error and every generated file are binary
 * streams: the runtime's text mode would turn each "\n" into "\r\n".
 */
#include "platform.h"
#include "outputslots.h"
#include "tempname.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

/* UTF-16 units of one converted name: a name holds at most 255 bytes, so
   at most 255 units, which leaves room for a temporary file's dot and
   suffix and the terminating NUL. */
enum
{
    WIDE_NAME_SIZE = 1024,
    COMMAND_LINE_UNITS = 32768, /* the longest command line Windows passes */
    MAX_ARGUMENTS = COMMAND_LINE_UNITS / 2 + 1,
};

/* The runtime's mapping of the Win32 errors that opening a file gives;
   anything else is EINVAL there too. Errors 19 to 36 (write protection,
   sharing and lock violations...) are all EACCES. */
struct ErrorMapping
{
    DWORD dwError;
    int nErrno;
};
static const ErrorMapping g_ErrorMap[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},        {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},         {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},          {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_FILENAME_EXCED_RANGE, ENOENT},  {ERROR_NO_MORE_FILES, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},   {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES}, {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_CANNOT_MAKE, EACCES},           {ERROR_DRIVE_LOCKED, EACCES},
    {ERROR_FILE_EXISTS, EEXIST},           {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},             {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},         {ERROR_BROKEN_PIPE, EPIPE},
};

static void SetErrnoFromWin32(DWORD dwError)
{
    if (dwError >= ERROR_WRITE_PROTECT && dwError <= ERROR_SHARING_BUFFER_EXCEEDED)
    {
        errno = EACCES;
        return;
    }
    for (const ErrorMapping &mapping : g_ErrorMap)
        if (mapping.dwError == dwError)
        {
            errno = mapping.nErrno;
            return;
        }
    errno = EINVAL;
}

/* The UTF-16 form of the UTF-8 name szName (bytes that are no UTF-8
   become U+FFFD). */
static int WidenName(const char *szName, wchar_t *pwszWide)
{
    if (MultiByteToWideChar(CP_UTF8, 0, szName, -1, pwszWide, WIDE_NAME_SIZE) > 0)
        return 1;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
    return 0;
}

/* The Win32 handle behind a stream, or INVALID_HANDLE_VALUE. */
static HANDLE StreamHandle(FILE *pFile)
{
    int nFd = _fileno(pFile);
    return nFd < 0 ? INVALID_HANDLE_VALUE : (HANDLE)_get_osfhandle(nFd);
}

/* 1 when the existing file or folder pwszName is a folder. */
static int IsFolder(const wchar_t *pwszName)
{
    DWORD dwAttributes = GetFileAttributesW(pwszName);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/* A file's identity: its volume's serial number and its 128-bit file ID
   there (on NTFS the 64-bit file index, widened). A volume of 0 is not
   known: Wine gives none for the standard handles a POSIX parent passed. */
struct FileIdentity
{
    unsigned long long qwVolume;
    unsigned char bId[16];
};

static int GetFileIdentity(HANDLE hFile, FileIdentity *pIdentity)
{
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    FILE_ID_INFO idInfo;
    if (GetFileInformationByHandleEx(hFile, FileIdInfo, &idInfo, sizeof(idInfo)) != 0)
    {
        pIdentity->qwVolume = idInfo.VolumeSerialNumber;
        memcpy(pIdentity->bId, idInfo.FileId.Identifier, sizeof(pIdentity->bId));
        return 1;
    }
    /* Systems before Windows 8 know only the 64-bit index. */
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(hFile, &info) == 0)
        return 0;
    unsigned long long qwIndex = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    pIdentity->qwVolume = info.dwVolumeSerialNumber;
    memset(pIdentity->bId, 0, sizeof(pIdentity->bId));
    for (int i = 0; i < 8; i++)
        pIdentity->bId[i] = (unsigned char)(qwIndex >> (8 * i));
    return 1;
}

/* The identity of the file or folder pwszName, opened with dwFlags (no
   access is asked for: the identity needs none, and a folder opens only
   with backup semantics). */
static int GetNameIdentity(const wchar_t *pwszName, DWORD dwFlags, FileIdentity *pIdentity)
{
    HANDLE hName = CreateFileW(pwszName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | dwFlags, nullptr);
    int bKnown = GetFileIdentity(hName, pIdentity);
    if (hName != INVALID_HANDLE_VALUE)
        CloseHandle(hName);
    return bKnown;
}

static int IsSameIdentity(const FileIdentity *pOne, const FileIdentity *pOther)
{
    return memcmp(pOne->bId, pOther->bId, sizeof(pOne->bId)) == 0 &&
           (pOne->qwVolume == pOther->qwVolume || pOne->qwVolume == 0 || pOther->qwVolume == 0);
}

/* 1 when the open handle hOpen and the name pwszName are the same file. */
static int IsSameFileAs(HANDLE hOpen, const wchar_t *pwszName)
{
    FileIdentity openInfo, nameInfo;
    return GetFileIdentity(hOpen, &openInfo) && GetNameIdentity(pwszName, 0, &nameInfo) &&
           IsSameIdentity(&openInfo, &nameInfo);
}

/* Appends code point dwCode to the UTF-8 text at *ppOut. */
static void PutUtf8(uint32_t dwCode, char **ppOut)
{
    char *pOut = *ppOut;
    if (dwCode < 0x80)
        *pOut++ = (char)dwCode;
    else if (dwCode < 0x800)
    {
        *pOut++ = (char)(0xC0 | (dwCode >> 6));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    else if (dwCode < 0x10000)
    {
        *pOut++ = (char)(0xE0 | (dwCode >> 12));
        *pOut++ = (char)(0x80 | ((dwCode >> 6) & 0x3F));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    else
    {
        *pOut++ = (char)(0xF0 | (dwCode >> 18));
        *pOut++ = (char)(0x80 | ((dwCode >> 12) & 0x3F));
        *pOut++ = (char)(0x80 | ((dwCode >> 6) & 0x3F));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    *ppOut = pOut;
}

/* Appends the UTF-16 unit at *ppIn, with its low surrogate when it is a
   high one, as UTF-8; a surrogate without its partner becomes U+FFFD. */
static void PutUnit(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    uint32_t dwUnit = (uint32_t)*pIn++;
    if (dwUnit >= 0xD800 && dwUnit <= 0xDBFF && *pIn >= 0xDC00 && *pIn <= 0xDFFF)
        dwUnit = 0x10000 + ((dwUnit - 0xD800) << 10) + ((uint32_t)*pIn++ - 0xDC00);
    else if (dwUnit >= 0xD800 && dwUnit <= 0xDFFF)
        dwUnit = 0xFFFD;
    PutUtf8(dwUnit, ppOut);
    *ppIn = pIn;
}

static int IsBlank(wchar_t wch)
{
    return wch == L' ' || wch == L'\t';
}

/* Copies one argument from *ppIn to *ppOut by the runtime's rules: blanks
   end it outside double quotes; 2n backslashes and a quote give n
   backslashes and open or close a quoted part, 2n + 1 give n and a literal
   quote; two quotes inside a quoted part give one; other backslashes stay. */
static void CopyArgument(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    int bQuoted = 0;
    while (*pIn != L'\0' && (bQuoted || !IsBlank(*pIn)))
    {
        size_t nBackslashes = 0;
        while (pIn[nBackslashes] == L'\\')
            nBackslashes++;
        if (pIn[nBackslashes] != L'"')
        {
            for (; nBackslashes > 0; nBackslashes--)
                PutUnit(&pIn, ppOut);
            if (*pIn != L'\0' && (bQuoted || !IsBlank(*pIn)))
                PutUnit(&pIn, ppOut);
            continue;
        }
        pIn += nBackslashes;
        for (size_t i = 0; i < nBackslashes / 2; i++)
            *(*ppOut)++ = '\\';
        if (nBackslashes % 2 == 1)
            *(*ppOut)++ = '"';
        else if (bQuoted && pIn[1] == L'"')
        {
            *(*ppOut)++ = '"';
            pIn++;
        }
        else
            bQuoted = !bQuoted;
        pIn++;
    }
    *(*ppOut)++ = '\0';
    *ppIn = pIn;
}

/* Copies the program name, which has no escapes: up to the closing quote
   when it starts with one, else up to the first blank. */
static void CopyProgramName(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    int bQuoted = *pIn == L'"';
    if (bQuoted)
        pIn++;
    while (*pIn != L'\0' && (bQuoted ? *pIn != L'"' : !IsBlank(*pIn)))
        PutUnit(&pIn, ppOut);
    if (bQuoted && *pIn == L'"')
        pIn++;
    *(*ppOut)++ = '\0';
    *ppIn = pIn;
}

void PLAT_ProgramArguments(int *pArgc, char ***pArgv)
{
    /* Each UTF-16 unit becomes at most three bytes, each argument ends in a NUL. */
    static char g_chArgumentText[3 * COMMAND_LINE_UNITS + MAX_ARGUMENTS];
    static char *g_pArguments[MAX_ARGUMENTS + 1];
    const wchar_t *pIn = GetCommandLineW();
    if (pIn == nullptr || wcslen(pIn) >= COMMAND_LINE_UNITS)
        return;
    char *pOut = g_chArgumentText;
    int nArgs = 0;
    g_pArguments[nArgs++] = pOut;
    CopyProgramName(&pIn, &pOut);
    for (;;)
    {
        while (IsBlank(*pIn))
            pIn++;
        if (*pIn == L'\0' || nArgs == MAX_ARGUMENTS)
            break;
        g_pArguments[nArgs++] = pOut;
        CopyArgument(&pIn, &pOut);
    }
    g_pArguments[nArgs] = nullptr;
    *pArgc = nArgs;
    *pArgv = g_pArguments;
}

/* How an output is written, and so what a failure or a console control
   event removes. */
enum
{
    OUTPUT_KEPT,      /* nothing to remove: a device, or committed */
    OUTPUT_TEMPORARY, /* the temporary file wszTempName beside the target */
    OUTPUT_IN_PLACE,  /* the target itself, a file on disk */
};

/* One output of a run (at most MAX_OUTPUTS are open at once: a C file and
   its header). Everything is prepared before the control handler, which
   runs on a thread of its own, may need it; g_OutputLock keeps the handler
   out while an output changes kind. */
struct OutputSlot
{
    FILE *pFile;  /* null: the slot is free */
    int bClosed;  /* the stream was closed by the sync or the commit */
    int bSynced;  /* ... after its flush, sync and close all succeeded */
    int nKind;
    wchar_t wszFinalName[WIDE_NAME_SIZE];
    wchar_t wszTempName[WIDE_NAME_SIZE];
    wchar_t wszAsideName[WIDE_NAME_SIZE]; /* the old target while a pair is committed */
    int bAside;
    int bDeferred; /* in place, not truncated before PLAT_StartOutput */
    FileIdentity inPlaceIdentity;
};
enum { MAX_OUTPUTS = 2 };
static SRWLOCK g_OutputLock = SRWLOCK_INIT;
static OutputSlot g_Outputs[MAX_OUTPUTS];

/* Removes what the slot's kind says may be removed: the temporary file, or
   the target written in place while its name still is that file. */
static void RemovePartialOutput(OutputSlot *pSlot)
{
    FileIdentity nameInfo;
    if (pSlot->nKind == OUTPUT_TEMPORARY)
        DeleteFileW(pSlot->wszTempName);
    else if (pSlot->nKind == OUTPUT_IN_PLACE &&
             GetNameIdentity(pSlot->wszFinalName, FILE_FLAG_OPEN_REPARSE_POINT, &nameInfo) &&
             IsSameIdentity(&nameInfo, &pSlot->inPlaceIdentity))
        DeleteFileW(pSlot->wszFinalName);
    pSlot->nKind = OUTPUT_KEPT;
}

/* Ctrl+C, Ctrl+Break, a closed console window, logoff or shutdown: the
   partial outputs are removed (they were opened with FILE_SHARE_DELETE, so
   the names go although the main thread still has them open), then the
   run ends as Windows programs end on Ctrl+C. With no output to remove the
   system's own handling runs (it ends the run the same way). A run started
   with Ctrl+C ignored never sees that event here. */
static BOOL WINAPI OnConsoleControl(DWORD dwEvent)
{
    (void)dwEvent;
    AcquireSRWLockExclusive(&g_OutputLock);
    int bAny = 0;
    for (OutputSlot &slot : g_Outputs)
        bAny |= slot.nKind != OUTPUT_KEPT;
    if (!bAny)
    {
        ReleaseSRWLockExclusive(&g_OutputLock);
        return FALSE;
    }
    for (OutputSlot &slot : g_Outputs)
        RemovePartialOutput(&slot);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

static int g_bHandlerSet;

/* Handles the console control events from the first open output on, as
   the POSIX file catches its interrupts. */
static void CatchConsoleEvents()
{
    if (!g_bHandlerSet)
        g_bHandlerSet = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

/* Gives the console control events back to the system's own handling,
   once no output is open any more. */
static void RestoreConsoleEvents()
{
    if (AnyOutputOpen(g_Outputs))
        return;
    if (g_bHandlerSet)
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_bHandlerSet = 0;
}

void PLAT_GuardStandardStreams()
{
    int nSavedErrno = errno;
    for (int nFd = 0; nFd <= 2; nFd++)
        if (_get_osfhandle(nFd) == -1)
        {
            int nNull = _wopen(L"NUL", nFd == 0 ? _O_RDONLY : _O_WRONLY);
            if (nNull >= 0 && nNull != nFd)
            {
                _dup2(nNull, nFd);
                _close(nNull);
            }
        }
    fflush(stdout);
    fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    errno = nSavedErrno;
}

int PLAT_EnableConsoleEscapes()
{
    int nSavedErrno = errno;
    HANDLE hOut = StreamHandle(stdout);
    DWORD dwMode = 0;
    int bTakes = hOut != INVALID_HANDLE_VALUE && GetConsoleMode(hOut, &dwMode) != 0 &&
                 ((dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                  SetConsoleMode(hOut, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
    errno = nSavedErrno;
    return bTakes;
}

int PLAT_OpenSource(const char *szName, FILE **ppFile)
{
    static wchar_t g_wszName[WIDE_NAME_SIZE];
    *ppFile = nullptr;
    if (!WidenName(szName, g_wszName))
        return 0;
    /* The runtime refuses a folder with EACCES; it is found first, so the
       error is the one POSIX systems give. */
    if (IsFolder(g_wszName))
    {
        errno = EISDIR;
        return 0;
    }
    *ppFile = _wfopen(g_wszName, L"rb");
    return *ppFile != nullptr;
}

int PLAT_MeasureSource(FILE *pFile, unsigned long long *pqwSize)
{
    if (_fseeki64(pFile, 0, SEEK_END) != 0)
        return 0;
    long long nEnd = _ftelli64(pFile);
    if (nEnd < 0)
        return 0;
    rewind(pFile);
    *pqwSize = (unsigned long long)nEnd;
    return 1;
}

int PLAT_SourceEnded(FILE *pFile, int *pbEnded)
{
    /* Only a file on disk is read: Windows has no read that does not wait
       on a device (the console would hold the run up). */
    *pbEnded = 1;
    if (GetFileType(StreamHandle(pFile)) != FILE_TYPE_DISK)
        return 1;
    int nByte = getc(pFile);
    *pbEnded = nByte == EOF;
    if (nByte == EOF && ferror(pFile))
    {
        if (errno == 0)
            errno = EIO;
        return 0;
    }
    return 1;
}

int PLAT_CloseSource(FILE *pFile)
{
    return fclose(pFile) == 0;
}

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
    static wchar_t g_wszName[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bSame = WidenName(szName, g_wszName) && IsSameFileAs(StreamHandle(pOpen), g_wszName);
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
static int IsSameTarget(const wchar_t *pwszOne, const wchar_t *pwszOther)
{
    static wchar_t g_wszOne[WIDE_NAME_SIZE], g_wszOther[WIDE_NAME_SIZE];
    size_t nOneFolder = 0, nOtherFolder = 0;
    if (!FullPathOf(pwszOne, g_wszOne, &nOneFolder) || !FullPathOf(pwszOther, g_wszOther, &nOtherFolder))
        return 0;
    FileIdentity one, other;
    if (GetNameIdentity(g_wszOne, 0, &one) && GetNameIdentity(g_wszOther, 0, &other))
        return IsSameIdentity(&one, &other);
    if (CompareStringOrdinal(g_wszOne + nOneFolder, -1, g_wszOther + nOtherFolder, -1, TRUE) != CSTR_EQUAL)
        return 0;
    wchar_t wchOne = g_wszOne[nOneFolder], wchOther = g_wszOther[nOtherFolder];
    g_wszOne[nOneFolder] = L'\0';
    g_wszOther[nOtherFolder] = L'\0';
    int bSame = GetNameIdentity(g_wszOne, 0, &one) && GetNameIdentity(g_wszOther, 0, &other) &&
                IsSameIdentity(&one, &other);
    g_wszOne[nOneFolder] = wchOne;
    g_wszOther[nOtherFolder] = wchOther;
    return bSame;
}

int PLAT_IsSameOutput(const char *szOne, const char *szOther)
{
    static wchar_t g_wszOne[WIDE_NAME_SIZE], g_wszOther[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bSame = WidenName(szOne, g_wszOne) && WidenName(szOther, g_wszOther) && IsSameTarget(g_wszOne, g_wszOther);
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
    static const wchar_t *const g_pwszConsoleNames[] = {L"CON", L"CONOUT$", L"CONIN$"};
    const wchar_t *pwszBase = pwszName + FolderPartLength(pwszName);
    size_t nBase = wcscspn(pwszBase, L".:");
    for (const wchar_t *pwszConsole : g_pwszConsoleNames)
        if (nBase == wcslen(pwszConsole) && _wcsnicmp(pwszBase, pwszConsole, nBase) == 0)
            return 1;
    static wchar_t g_wszFull[WIDE_NAME_SIZE];
    DWORD dwFull = GetFullPathNameW(pwszName, WIDE_NAME_SIZE, g_wszFull, nullptr);
    if (dwFull == 0 || dwFull >= WIDE_NAME_SIZE)
        return 0;
    for (const wchar_t *pwszConsole : g_pwszConsoleNames)
        if (_wcsnicmp(g_wszFull, L"\\\\.\\", 4) == 0 && _wcsicmp(g_wszFull + 4, pwszConsole) == 0)
            return 1;
    return 0;
}

int PLAT_IsConsoleFile(const char *szName)
{
    static wchar_t g_wszName[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bConsole = 0;
    if (WidenName(szName, g_wszName))
    {
        bConsole = IsConsoleName(g_wszName);
        for (int nFd = 1; nFd <= 2 && !bConsole; nFd++)
        {
            HANDLE hConsole = (HANDLE)_get_osfhandle(nFd);
            bConsole = hConsole != INVALID_HANDLE_VALUE && GetFileType(hConsole) == FILE_TYPE_DISK &&
                       IsSameFileAs(hConsole, g_wszName);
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

/* What the preparation of an output found: a temporary file to write,
   the target to be written in place, or a failure (errno set). */
enum { PREPARED_TEMPORARY, PREPARED_IN_PLACE, PREPARED_FAILED };

/* Whether a temporary file may replace the target: it does not exist, or
   it is a file on disk that may be opened for writing, as writing it in
   place would (a read-only file is refused with the error of that open).
   A folder, a link or a device is written in place. Nothing is
   truncated. */
static int JudgeTarget(const OutputSlot *pSlot)
{
    DWORD dwAttributes = GetFileAttributesW(pSlot->wszFinalName);
    /* A name that cannot be looked at (a missing folder, a character
       Windows reserves, a device on some systems) is opened as it is, so
       that the error is the one of that open. */
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? PREPARED_TEMPORARY : PREPARED_IN_PLACE;
    if ((dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return PREPARED_IN_PLACE;
    HANDLE hTarget = OpenForWriting(pSlot->wszFinalName, OPEN_EXISTING);
    if (hTarget == INVALID_HANDLE_VALUE)
    {
        SetErrnoFromWin32(GetLastError());
        return PREPARED_FAILED;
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
static size_t StartTempName(const OutputSlot *pSlot, wchar_t *pwszTemp)
{
    enum { MAX_NAME_BYTES = 255 };
    const wchar_t *pwszFinal = pSlot->wszFinalName;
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
    if (FolderPartLength(pSlot->wszFinalName) + 255 >= WIDE_NAME_SIZE)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    wchar_t *pwszSuffix = pSlot->wszTempName + StartTempName(pSlot, pSlot->wszTempName);
    unsigned long long qwState = SuffixSeed(pSlot);
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextSuffix(&qwState, pwszSuffix);
        HANDLE hTemp = OpenForWriting(pSlot->wszTempName, CREATE_NEW);
        if (hTemp != INVALID_HANDLE_VALUE || (GetLastError() != ERROR_FILE_EXISTS &&
                                              GetLastError() != ERROR_ALREADY_EXISTS))
            return hTemp;
    }
    return INVALID_HANDLE_VALUE;
}

/* Opens the temporary file that will replace the target into *ppFile, or
   decides for writing in place (1, *ppFile null): a target that is no
   file on disk, a folder this user may not write (Windows says so only
   by refusing the create), or a path with no room for the longer name.
   Any other failure fails (0, errno set). */
static int OpenReplacement(OutputSlot *pSlot, FILE **ppFile)
{
    *ppFile = nullptr;
    AcquireSRWLockExclusive(&g_OutputLock);
    int nPrepared = JudgeTarget(pSlot);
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
    if (hTemp != INVALID_HANDLE_VALUE)
    {
        pSlot->nKind = OUTPUT_TEMPORARY;
        if (!StreamOfHandle(hTemp, ppFile))
        {
            int nSavedErrno = errno;
            RemovePartialOutput(pSlot);
            errno = nSavedErrno;
            nPrepared = PREPARED_FAILED;
        }
    }
    ReleaseSRWLockExclusive(&g_OutputLock);
    return nPrepared != PREPARED_FAILED;
}

/* Opens the target itself for writing, truncating it unless bDefer
   (PLAT_CreateDeferredOutput). A file on disk is noted, so that a failure
   or a control event can remove what was written; a deferred one only
   once PLAT_StartOutput truncates it (an empty one at once). */
static FILE *OpenInPlace(OutputSlot *pSlot, int bDefer)
{
    FILE *pFile = nullptr;
    AcquireSRWLockExclusive(&g_OutputLock);
    HANDLE hTarget = OpenForWriting(pSlot->wszFinalName, bDefer ? OPEN_ALWAYS : CREATE_ALWAYS);
    LARGE_INTEGER size;
    if (hTarget == INVALID_HANDLE_VALUE)
        SetErrnoFromWin32(GetLastError());
    else if (GetFileType(hTarget) == FILE_TYPE_DISK && GetFileIdentity(hTarget, &pSlot->inPlaceIdentity))
    {
        pSlot->bDeferred = bDefer && GetFileSizeEx(hTarget, &size) != 0 && size.QuadPart > 0;
        pSlot->nKind = pSlot->bDeferred ? OUTPUT_KEPT : OUTPUT_IN_PLACE;
    }
    if (hTarget != INVALID_HANDLE_VALUE && !StreamOfHandle(hTarget, &pFile))
        RemovePartialOutput(pSlot);
    ReleaseSRWLockExclusive(&g_OutputLock);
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
    pSlot->bClosed = 0;
    pSlot->bSynced = 0;
    pSlot->bAside = 0;
    pSlot->bDeferred = 0;
    pSlot->nKind = OUTPUT_KEPT;
    if (!WidenName(szName, pSlot->wszFinalName))
        return 0;
    /* As with the source: EISDIR, where the runtime would say EACCES. */
    if (IsFolder(pSlot->wszFinalName))
    {
        errno = EISDIR;
        return 0;
    }
    CatchConsoleEvents();
    if (OpenReplacement(pSlot, ppFile) && *ppFile == nullptr)
        *ppFile = OpenInPlace(pSlot, bDefer);
    if (*ppFile == nullptr)
    {
        RestoreConsoleEvents();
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
    AcquireSRWLockExclusive(&g_OutputLock);
    int nError = _chsize_s(_fileno(pFile), 0);
    if (nError == 0)
    {
        pSlot->bDeferred = 0;
        pSlot->nKind = OUTPUT_IN_PLACE;
    }
    ReleaseSRWLockExclusive(&g_OutputLock);
    if (nError != 0)
        errno = nError;
    return nError == 0;
}

/* One try at moving the slot's temporary file over the target, through
   to the disk, the lock held by the caller. 1 when it moved (or there was
   nothing to move), 0 with *pdwError set. */
static int MoveOnce(OutputSlot *pSlot, DWORD *pdwError)
{
    if (pSlot->nKind == OUTPUT_TEMPORARY &&
        MoveFileExW(pSlot->wszTempName, pSlot->wszFinalName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    {
        *pdwError = GetLastError();
        return 0;
    }
    pSlot->nKind = OUTPUT_KEPT;
    return 1;
}

/* One try at the commit, under the lock. */
static int TryCommit(OutputSlot *pSlot, DWORD *pdwError)
{
    AcquireSRWLockExclusive(&g_OutputLock);
    int bCommitted = MoveOnce(pSlot, pdwError);
    ReleaseSRWLockExclusive(&g_OutputLock);
    return bCommitted;
}

/* A run that has just replaced the same target still holds it open until
   it ends, and Windows refuses to replace an open file: the tries and the
   pause between them. */
enum { COMMIT_TRIES = 100, COMMIT_PAUSE_MS = 10 };

/* 1 when a failed move with dwError is worth another try. */
static int MayRetry(int nTry, DWORD dwError)
{
    return nTry < COMMIT_TRIES && (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION);
}

/* Flushes the slot's stream and the system's buffers of a file on disk
   (a device has none, and the flush fails there), then closes it, each
   checked: 1 when everything written is on the disk. The stream is
   closed either way; a second call gives the first one's result. */
static int FlushSyncClose(OutputSlot *pSlot)
{
    if (pSlot->bClosed)
        return pSlot->bSynced ? 1 : (errno = EIO, 0); /* it failed before */
    HANDLE hFile = StreamHandle(pSlot->pFile);
    int bOk = FlushSlotStream(pSlot);
    if (bOk && GetFileType(hFile) == FILE_TYPE_DISK && FlushFileBuffers(hFile) == 0)
    {
        SetErrnoFromWin32(GetLastError());
        bOk = 0;
    }
    return CloseSlotStream(pSlot, bOk, nullptr);
}

int PLAT_SyncOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    return pSlot == nullptr || FlushSyncClose(pSlot);
}

int PLAT_CommitOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    if (pSlot == nullptr || !FlushSyncClose(pSlot))
        return pSlot == nullptr;
    /* The lock is not held between the tries, so Ctrl+C still removes
       the temporary file. */
    DWORD dwError = 0;
    for (int nTry = 1; !TryCommit(pSlot, &dwError); nTry++)
    {
        if (!MayRetry(nTry, dwError))
        {
            SetErrnoFromWin32(dwError);
            return 0;
        }
        Sleep(COMMIT_PAUSE_MS);
    }
    return 1;
}

/* Moves the slot's temporary file over its target with the retries of
   PLAT_CommitOutput, the lock held throughout by the caller. */
static int MoveWithRetries(OutputSlot *pSlot)
{
    DWORD dwError = 0;
    for (int nTry = 1; !MoveOnce(pSlot, &dwError); nTry++)
    {
        if (!MayRetry(nTry, dwError))
        {
            SetErrnoFromWin32(dwError);
            return 0;
        }
        Sleep(COMMIT_PAUSE_MS);
    }
    return 1;
}

/* Moves the old target of an output about to be moved over it to a second
   name in its folder, so that it can be put back. Nothing to do where no
   old target is there or the output has no temporary file. */
static int KeepAside(OutputSlot *pSlot)
{
    pSlot->bAside = 0;
    if (pSlot->nKind != OUTPUT_TEMPORARY || GetFileAttributesW(pSlot->wszFinalName) == INVALID_FILE_ATTRIBUTES)
        return 1;
    wchar_t *pwszSuffix = pSlot->wszAsideName + StartTempName(pSlot, pSlot->wszAsideName);
    unsigned long long qwState = SuffixSeed(pSlot) ^ 0x5A5A5A5Aull;
    for (int nTry = 0; nTry < TEMP_SUFFIX_TRIES; nTry++)
    {
        NextSuffix(&qwState, pwszSuffix);
        if (MoveFileExW(pSlot->wszFinalName, pSlot->wszAsideName, MOVEFILE_WRITE_THROUGH) != 0)
        {
            pSlot->bAside = 1;
            return 1;
        }
        DWORD dwError = GetLastError();
        if (dwError != ERROR_ALREADY_EXISTS && dwError != ERROR_FILE_EXISTS)
        {
            SetErrnoFromWin32(dwError);
            return 0;
        }
    }
    SetErrnoFromWin32(ERROR_ALREADY_EXISTS);
    return 0;
}

/* Undoes the move of an output: its old target back from the second name,
   or, where there was none, the new file removed. 1 on success, 0 with
   the error number (the old target then stays under wszAsideName). */
static int PutBack(OutputSlot *pSlot)
{
    int bDone = pSlot->bAside ? MoveFileExW(pSlot->wszAsideName, pSlot->wszFinalName,
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                              : DeleteFileW(pSlot->wszFinalName) != 0;
    if (!bDone)
        SetErrnoFromWin32(GetLastError());
    else
        pSlot->bAside = 0;
    return bDone;
}

/* The moves of PLAT_CommitPair, the lock held by the caller. */
static int MovePair(OutputSlot *pOne, OutputSlot *pTwo, PairFailure *pFailure)
{
    int bMovesOne = pOne->nKind == OUTPUT_TEMPORARY;
    if (IsSameTarget(pOne->wszFinalName, pTwo->wszFinalName))
    {
        pFailure->bSameTarget = 1;
        errno = 0;
        return 0;
    }
    if (!KeepAside(pOne))
        return 0;
    if (!MoveWithRetries(pOne))
    {
        int nSavedErrno = errno;
        if (pOne->bAside)
            PutBack(pOne);
        errno = nSavedErrno;
        return 0;
    }
    pFailure->bSecond = 1;
    if (!MoveWithRetries(pTwo))
    {
        int nMoveErrno = errno;
        if (bMovesOne && !PutBack(pOne))
            pFailure->nPutBackError = errno != 0 ? errno : EIO;
        errno = nMoveErrno;
        return 0;
    }
    if (pOne->bAside)
        DeleteFileW(pOne->wszAsideName);
    pOne->bAside = 0;
    return 1;
}

/* MovePair under the lock: the control handler waits until the pair is
   complete or undone. */
static int MovePairLocked(OutputSlot *pOne, OutputSlot *pTwo, PairFailure *pFailure)
{
    AcquireSRWLockExclusive(&g_OutputLock);
    int bDone = MovePair(pOne, pTwo, pFailure);
    int nSavedErrno = errno;
    ReleaseSRWLockExclusive(&g_OutputLock);
    errno = nSavedErrno;
    return bDone;
}

int PLAT_CommitPair(FILE *pFirst, FILE *pSecond, PairFailure *pFailure)
{
    return CommitSlotPair(g_Outputs, pFirst, pSecond, pFailure, FlushSyncClose, MovePairLocked);
}

int PLAT_CloseOutput(FILE *pFile, int bDiscard)
{
    OutputSlot *pSlot = SlotOf(g_Outputs, pFile);
    int bClosed = pSlot != nullptr && pSlot->bClosed ? 1 : fclose(pFile) == 0;
    int nSavedErrno = errno;
    if (pSlot != nullptr)
    {
        AcquireSRWLockExclusive(&g_OutputLock);
        if (bDiscard)
            RemovePartialOutput(pSlot);
        pSlot->nKind = OUTPUT_KEPT;
        pSlot->pFile = nullptr;
        pSlot->bClosed = 0;
        pSlot->bSynced = 0;
        ReleaseSRWLockExclusive(&g_OutputLock);
        RestoreConsoleEvents();
    }
    errno = nSavedErrno;
    return bClosed;
}
