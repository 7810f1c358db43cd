/*
 * runstart_windows.cpp: what a run sets up at its start on Windows: its
 * standard streams (binary) and the console's escapes.
 */
#include "platform/platform.h"
#include "platform/system_windows.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>

// Gives closed standard descriptors the NUL device, so that a file opened later cannot land on 0,
// 1 or 2, then makes output binary; the console's escapes are switched on separately.
void PLAT_GuardStandardStreams()
{
    int nSavedErrno = errno;
    for (int nFd = 0; nFd <= 2; nFd++)
        if (_get_osfhandle(nFd) == -1)
        {
            int nNull = _wopen(L"NUL", nFd == 0 ? _O_RDONLY : _O_WRONLY);
            // The open may return nFd itself; closing it then would undo the repair.
            if (nNull >= 0 && nNull != nFd)
            {
                _dup2(nNull, nFd);
                _close(nNull);
            }
        }
    // Buffered text must leave before the mode changes; afterwards \n stays one byte.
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
    // GetConsoleMode fails for a file or pipe, giving 0; a mode already holding the bit is left
    // alone.
    int bTakes = hOut != INVALID_HANDLE_VALUE && GetConsoleMode(hOut, &dwMode) != 0 &&
                 ((dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                  SetConsoleMode(hOut, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
    errno = nSavedErrno;
    return bTakes;
}
