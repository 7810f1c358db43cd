/*
 * runstart_posix.cpp: what a run sets up at its start on POSIX systems:
 * its arguments (as typed), its standard streams, the console's escapes.
 */
#include "platform/platform.h"
#include "platform/system_posix.h"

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
