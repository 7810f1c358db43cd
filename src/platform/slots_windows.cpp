/*
 * slots_windows.cpp: the console control events that remove a run's
 * partial outputs, and the steps of an output's stream on Windows.
 */
#include "platform/slots.h"

#include <cerrno>

#include <io.h>

/* Keeps the control handler out while an output changes kind. */
static SRWLOCK g_OutputLock = SRWLOCK_INIT;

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
    if (!AnyPartialOutput())
    {
        ReleaseSRWLockExclusive(&g_OutputLock);
        return FALSE;
    }
    RemovePartialOutputs();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

int CatchInterrupts()
{
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

void ReleaseInterrupts()
{
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

void BlockInterrupts(InterruptGuard *pGuard)
{
    (void)pGuard;
    AcquireSRWLockExclusive(&g_OutputLock);
}

void AllowInterrupts(const InterruptGuard *pGuard)
{
    (void)pGuard;
    int nSavedErrno = errno;
    ReleaseSRWLockExclusive(&g_OutputLock);
    errno = nSavedErrno;
}

void PauseBriefly()
{
    Sleep(10);
}

/* The system's buffers of a file on disk flushed (a device has none, and
   the flush fails there). */
int SyncFile(FILE *pFile)
{
    HANDLE hFile = StreamHandle(pFile);
    if (GetFileType(hFile) == FILE_TYPE_DISK && FlushFileBuffers(hFile) == 0)
    {
        SetErrnoFromWin32(GetLastError());
        return 0;
    }
    return 1;
}

int TruncateFile(FILE *pFile)
{
    int nError = _chsize_s(_fileno(pFile), 0);
    if (nError != 0)
        errno = nError;
    return nError == 0;
}

void ReleaseTarget(OutputTarget *pTarget)
{
    pTarget->bAside = 0;
}
