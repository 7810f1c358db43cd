/*
 * system_windows.cpp: the helpers the Windows files of the platform share
 * (see system_windows.h).
 */
#include "platform/system_windows.h"

#include <cerrno>
#include <cstring>

#include <io.h>

/* The runtime's mapping of the Win32 errors that opening a file gives;
   anything else is EINVAL there too. Errors 19 to 36 (write protection,
   sharing and lock violations...) are all EACCES. */
struct ErrorMapping
{
    DWORD dwError;
    int nErrno;
};
// No code appears twice, so the order of the rows does not matter.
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

void SetErrnoFromWin32(DWORD dwError)
{
    // The range is tested before the table: ERROR_SHARING_VIOLATION (32) lies between 19 and 36
    // and gives EACCES without a row of its own.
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

// pwszWide must have room for WIDE_NAME_SIZE units. The length -1 converts the terminating NUL
// too, so "a.c" writes four units and a result of 0 can only be a failure.
int WidenName(const char *szName, wchar_t *pwszWide)
{
    if (MultiByteToWideChar(CP_UTF8, 0, szName, -1, pwszWide, WIDE_NAME_SIZE) > 0)
        return 1;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
    return 0;
}

HANDLE StreamHandle(FILE *pFile)
{
    int nFd = _fileno(pFile);
    // _fileno gives a negative number for a standard stream with no output behind it, which must
    // not reach _get_osfhandle.
    return nFd < 0 ? INVALID_HANDLE_VALUE : (HANDLE)_get_osfhandle(nFd);
}

int IsFolder(const wchar_t *pwszName)
{
    DWORD dwAttributes = GetFileAttributesW(pwszName);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would
    // pass for a folder.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Returns 0 and leaves *pIdentity alone when neither query answers.
int GetFileIdentity(HANDLE hFile, FileIdentity *pIdentity)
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
    // The index is stored lowest byte first and the upper eight bytes stay 0: index 0x0102 gives
    // bId[0] = 0x02 and bId[1] = 0x01.
    for (int i = 0; i < 8; i++)
        pIdentity->bId[i] = (unsigned char)(qwIndex >> (8 * i));
    return 1;
}

int GetNameIdentity(const wchar_t *pwszName, DWORD dwFlags, FileIdentity *pIdentity)
{
    // Sharing everything lets the open succeed beside handles that are reading or writing the
    // file, as long as those share in turn.
    HANDLE hName = CreateFileW(pwszName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | dwFlags, nullptr);
    // A failed open needs no branch of its own, as GetFileIdentity returns 0 for an invalid
    // handle.
    int bKnown = GetFileIdentity(hName, pIdentity);
    if (hName != INVALID_HANDLE_VALUE)
        CloseHandle(hName);
    return bKnown;
}

// An unknown volume matches any other, so with equal IDs volumes 0 and 7 agree but 5 and 7 do not.
// Because 0 agrees with both 5 and 7, two matches with a third file do not prove a match between
// the two.
int IsSameIdentity(const FileIdentity *pOne, const FileIdentity *pOther)
{
    return memcmp(pOne->bId, pOther->bId, sizeof(pOne->bId)) == 0 &&
           (pOne->qwVolume == pOther->qwVolume || pOne->qwVolume == 0 || pOther->qwVolume == 0);
}

// A result of 0 also covers an identity that could not be read, such as that of a missing name.
// With no extra flags a symbolic link is followed, so the file it leads to is compared.
int IsSameFileAs(HANDLE hOpen, const wchar_t *pwszName)
{
    FileIdentity openInfo, nameInfo;
    return GetFileIdentity(hOpen, &openInfo) && GetNameIdentity(pwszName, 0, &nameInfo) &&
           IsSameIdentity(&openInfo, &nameInfo);
}
