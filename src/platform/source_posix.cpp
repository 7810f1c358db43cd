/*
 * source_posix.cpp: reading a source on POSIX systems.
 */
#include "platform/platform.h"
#include "platform/faults.h"
#include "platform/system_posix.h"

#include <sys/stat.h>

// The descriptor becomes a stream only after the checks pass. On any failure *ppFile stays null
// and errno tells the cause.
int PLAT_OpenSource(const char *szName, FILE **ppFile)
{
    *ppFile = nullptr;
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here for one.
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
        // A folder opens for reading without error, so the error is set by hand; -1 then skips
        // fdopen.
        errno = EISDIR;
        nFlags = -1;
    }
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != -1)
        *ppFile = fdopen(nFd, "rb");
    return *ppFile != nullptr ? 1 : CloseAfterFailure(nFd);
}

int PLAT_MeasureSource(FILE *pFile, unsigned long long *pqwSize)
{
    // A pipe cannot seek: it fails here and *pqwSize stays unset.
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
    // Here -1 marks a regular file, whose flags need no change.
    int nFlags = S_ISREG(sourceStat.st_mode) ? -1 : fcntl(nFd, F_GETFL);
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags | O_NONBLOCK) == -1)
        return 0;
    // The byte read is consumed, not pushed back.
    int nByte = getc(pFile);
    int nReadErrno = errno;
    if (nFlags != -1)
        fcntl(nFd, F_SETFL, nFlags);
    *pbEnded = nByte == EOF;
    if (nByte == EOF && ferror(pFile))
    {
        // EAGAIN only means that nothing is waiting, which counts as ended: an idle terminal gives
        // *pbEnded 1 and returns 1.
        if (nFlags == -1 || (nReadErrno != EAGAIN && nReadErrno != EWOULDBLOCK))
        {
            errno = nReadErrno != 0 ? nReadErrno : EIO;
            return 0;
        }
        clearerr(pFile);
    }
    return 1;
}

int PLAT_CloseSource(FILE *pFile)
{
    return fclose(pFile) == 0 && !FAULT_HOOK(FAULT_SOURCE_CLOSE);
}
