/*
 * source_windows.cpp: reading a source on Windows.
 */
#include "platform/platform.h"
#include "platform/system_windows.h"

#include <cerrno>

int PLAT_OpenSource(const char *szName, FILE **ppFile)
{
    static wchar_t wszWideName[WIDE_NAME_SIZE];
    *ppFile = nullptr;
    if (!WidenName(szName, wszWideName))
        return 0;
    /* The runtime refuses a folder with EACCES; it is found first, so the
       error is the one POSIX systems give. */
    if (IsFolder(wszWideName))
    {
        errno = EISDIR;
        return 0;
    }
    *ppFile = _wfopen(wszWideName, L"rb");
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
