/*
 * runend.cpp: console clearing, output finishing and the end of a run.
 */
#include "runend.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>

#include "crc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Handles the console, the output file and the exit status of a run, with errno as the link
// between them. A failed stage leaves its cause in errno, and EndRun turns that into a report and
// a status; zero there means that one of the program's own checks failed. Helpers that only look
// or clear the screen therefore restore errno.
void GuardStandardStreams()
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
    errno = nSavedErrno;
}

void ClearConsole()
{
    int nSavedErrno = errno;
    if (isatty(STDOUT_FILENO))
    {
        fputs("\x1b[H\x1b[2J", stdout);
        fflush(stdout);
    }
    errno = nSavedErrno;
}

void ShowHelpTopic(int nHelpTopic, void (*pfnShowGeneralHelp)())
{
    if (nHelpTopic == 1)
        CRC_ShowHelp();
    else
        pfnShowGeneralHelp();
}

int FailCheck(const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    vprintf(szFormat, args);
    va_end(args);
    // Cleared after vprintf, which may set errno itself; EndRun then skips the system report and
    // returns 1.
    errno = 0;
    return 0;
}

int FinishOutputFile(FILE *pFile)
{
    if (fflush(pFile) != 0)
        return 0;
    if (ferror(pFile))
    {
        // The stream's error flag outlasts the write that set it, so errno may be zero by now; EIO
        // keeps EndRun from taking this for a failed check.
        if (errno == 0)
            errno = EIO;
        return 0;
    }
    return 1;
}

int IsSameFile(FILE *pOpen, const char *szName)
{
    struct stat openStat, nameStat;
    int nSavedErrno = errno;
    int bSame = fstat(fileno(pOpen), &openStat) == 0 && stat(szName, &nameStat) == 0 &&
                openStat.st_dev == nameStat.st_dev && openStat.st_ino == nameStat.st_ino;
    errno = nSavedErrno;
    return bSame;
}

/* Closes an output that a failed stage left behind and removes it, but only
   when its name (followed through symbolic links) still is the regular file
   that was written. */
static int CloseAndRemove(FILE *pFile, const char *szName)
{
    static char szResolved[PATH_MAX];
    struct stat openStat, nameStat;
    // The identity is read while the stream is open, since fclose gives up the descriptor.
    int bRegular = fstat(fileno(pFile), &openStat) == 0 && S_ISREG(openStat.st_mode) &&
                   realpath(szName, szResolved) != nullptr && lstat(szResolved, &nameStat) == 0 &&
                   S_ISREG(nameStat.st_mode) && openStat.st_dev == nameStat.st_dev &&
                   openStat.st_ino == nameStat.st_ino;
    int bClosed = fclose(pFile) == 0;
    if (bRegular)
        remove(szResolved);
    return bClosed;
}

int EndRun(int bStagesOk, FILE **ppOutput, const char *szOutputName, FILE **ppInput)
{
    // Saved first, as the flush below may change errno.
    int nError = bStagesOk ? 0 : errno;
    /* What the stages printed comes before the report on standard error. */
    fflush(stdout);
    // A failure with errno 28 gives 28, one with errno 0 gives 1; after success a leftover errno
    // is ignored.
    int nStatus = bStagesOk ? 0 : (nError != 0 ? nError : 1);
    if (nError != 0)
    {
        char szReport[256];
        snprintf(szReport, sizeof(szReport), "\r\nSystem error %d", nError);
        // perror appends the text for errno, which snprintf may have changed.
        errno = nError;
        perror(szReport);
    }

    if (*ppOutput != nullptr)
    {
        int bClosed = bStagesOk ? fclose(*ppOutput) == 0 : CloseAndRemove(*ppOutput, szOutputName);
        // Closing writes out buffered data, so a full disk may show only here; an earlier failure
        // keeps its status.
        if (!bClosed && nStatus == 0)
            nStatus = errno != 0 ? errno : 1;
        *ppOutput = nullptr;
    }
    if (ppInput != nullptr && *ppInput != nullptr)
    {
        if (fclose(*ppInput) != 0 && nStatus == 0)
            nStatus = errno != 0 ? errno : 1;
        *ppInput = nullptr;
    }
    return nStatus;
}
