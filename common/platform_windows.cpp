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

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

/* UTF-16 units of one converted name: a name holds at most 255 bytes, so
   at most 255 units and the terminating NUL. */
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

/* A file's identity: its volume's serial number and its index there. */
static int GetFileIdentity(HANDLE hFile, BY_HANDLE_FILE_INFORMATION *pInfo)
{
    return hFile != INVALID_HANDLE_VALUE && GetFileInformationByHandle(hFile, pInfo) != 0;
}

/* 1 when the open handle hOpen and the name pwszName are the same file. */
static int IsSameFileAs(HANDLE hOpen, const wchar_t *pwszName)
{
    BY_HANDLE_FILE_INFORMATION openInfo, nameInfo;
    if (!GetFileIdentity(hOpen, &openInfo))
        return 0;
    /* No access asked for: the identity needs none, and a folder opens
       only with backup semantics. */
    HANDLE hName = CreateFileW(pwszName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    int bSame = GetFileIdentity(hName, &nameInfo) &&
                openInfo.dwVolumeSerialNumber == nameInfo.dwVolumeSerialNumber &&
                openInfo.nFileIndexHigh == nameInfo.nFileIndexHigh &&
                openInfo.nFileIndexLow == nameInfo.nFileIndexLow;
    if (hName != INVALID_HANDLE_VALUE)
        CloseHandle(hName);
    return bSame;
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

/* The output being written, for the console control handler; empty when
   none is open or it is no file on disk. */
static wchar_t g_wszOutputName[WIDE_NAME_SIZE];
static volatile LONG g_bOutputOnDisk;

/* Ctrl+C, Ctrl+Break, a closed console window, logoff or shutdown: the
   partial output is removed (it was opened with FILE_SHARE_DELETE, so the
   name goes although the main thread still has it open), then the run ends
   as Windows programs end on Ctrl+C. */
static BOOL WINAPI OnConsoleControl(DWORD dwEvent)
{
    (void)dwEvent;
    if (InterlockedCompareExchange(&g_bOutputOnDisk, 0, 1) == 1)
        DeleteFileW(g_wszOutputName);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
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
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    errno = nSavedErrno;
}

int PLAT_ConsoleTakesEscapes()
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

int PLAT_IsSameFile(FILE *pOpen, const char *szName)
{
    static wchar_t g_wszName[WIDE_NAME_SIZE];
    int nSavedErrno = errno;
    int bSame = WidenName(szName, g_wszName) && IsSameFileAs(StreamHandle(pOpen), g_wszName);
    errno = nSavedErrno;
    return bSame;
}

/* Opens pwszName for writing from its start, as a binary stream. Others
   may read, write and delete it meanwhile (the control handler deletes it
   by name). */
static int OpenForWriting(const wchar_t *pwszName, FILE **ppFile)
{
    HANDLE hFile = CreateFileW(pwszName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        SetErrnoFromWin32(GetLastError());
        return 0;
    }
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

int PLAT_CreateOutput(const char *szName, FILE **ppFile)
{
    *ppFile = nullptr;
    if (!WidenName(szName, g_wszOutputName))
        return 0;
    /* As with the source: EISDIR, where the runtime would say EACCES. */
    if (IsFolder(g_wszOutputName))
    {
        errno = EISDIR;
        return 0;
    }
    if (!OpenForWriting(g_wszOutputName, ppFile))
        return 0;
    if (GetFileType(StreamHandle(*ppFile)) == FILE_TYPE_DISK)
        InterlockedExchange(&g_bOutputOnDisk, 1);
    return 1;
}

int PLAT_CommitOutput(FILE *pFile)
{
    (void)pFile;
    return 1;
}

int PLAT_CloseOutput(FILE *pFile, int bDiscard)
{
    /* Removed only while the name still is the file on disk that was
       written: a device (CON, NUL) or a file swapped in meanwhile stays. */
    int bOnDisk = InterlockedExchange(&g_bOutputOnDisk, 0) == 1;
    int bRemove = bDiscard && bOnDisk && IsSameFileAs(StreamHandle(pFile), g_wszOutputName);
    int bClosed = fclose(pFile) == 0;
    if (bRemove)
        DeleteFileW(g_wszOutputName);
    return bClosed;
}
