/*
 * slots_posix.cpp: the signals that remove a run's partial outputs, and
 * the steps of an output's stream on POSIX systems.
 */
#include "platform/slots.h"

#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "platform/faults.h"

/* The signals that end a run by default and that a caller sends to stop
   one (or that a limit or a timer raises): each removes the partial
   output first. Not the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL:
   the sanitizers report those) and not the real-time ones. */
static const int g_nInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                    SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGABRT,
#if defined(SIGPWR)
                                    SIGPWR,
#endif
};
enum { INTERRUPT_COUNT = sizeof(g_nInterrupts) / sizeof(g_nInterrupts[0]) };
static struct sigaction g_FoundActions[INTERRUPT_COUNT];
static int g_bCaught[INTERRUPT_COUNT]; /* default at start, so caught */

/* An interrupt while an output is open: every partial output goes, then
   the interrupt takes its default course, so that the caller sees the run
   killed by it. Only async-signal-safe calls. */
static void OnInterrupt(int nSignal)
{
    RemovePartialOutputs();
    signal(nSignal, SIG_DFL);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    sigaddset(&signalSet, nSignal);
    sigprocmask(SIG_UNBLOCK, &signalSet, nullptr);
    raise(nSignal);
}

void BlockInterrupts(InterruptGuard *pGuard)
{
    int nSavedErrno = errno;
    sigset_t signalSet;
    sigemptyset(&signalSet);
    for (int nSignal : g_nInterrupts)
        sigaddset(&signalSet, nSignal);
    sigprocmask(SIG_BLOCK, &signalSet, &pGuard->foundMask);
    errno = nSavedErrno;
}

void AllowInterrupts(const InterruptGuard *pGuard)
{
    int nSavedErrno = errno;
    sigprocmask(SIG_SETMASK, &pGuard->foundMask, nullptr);
    errno = nSavedErrno;
}

/* Catches the interrupts whose handling at start is the default: one
   ignored or handled already (by a profiler, a fuzzer) keeps its
   handling. */
int CatchInterrupts()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int nSignal : g_nInterrupts)
        sigaddset(&action.sa_mask, nSignal);
    for (int i = 0; i < INTERRUPT_COUNT; i++)
    {
        g_bCaught[i] = sigaction(g_nInterrupts[i], nullptr, &g_FoundActions[i]) == 0 &&
                       (g_FoundActions[i].sa_flags & SA_SIGINFO) == 0 && g_FoundActions[i].sa_handler == SIG_DFL;
        if (g_bCaught[i])
            sigaction(g_nInterrupts[i], &action, nullptr);
    }
    return 1;
}

void ReleaseInterrupts()
{
    for (int i = 0; i < INTERRUPT_COUNT; i++)
        if (g_bCaught[i])
            sigaction(g_nInterrupts[i], &g_FoundActions[i], nullptr);
}

void PauseBriefly()
{
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

/* A device, a FIFO or a pipe has nothing to sync, and fsync fails there. */
int SyncFile(FILE *pFile)
{
    struct stat openStat;
    int nFd = fileno(pFile);
    if (fstat(nFd, &openStat) != 0)
        return 0;
    return !(S_ISREG(openStat.st_mode) && (fsync(nFd) != 0 || FAULT_HOOK(FAULT_SYNC)));
}

int TruncateFile(FILE *pFile)
{
    return ftruncate(fileno(pFile), 0) == 0;
}

/* Closes the target's folder. */
void ReleaseTarget(OutputTarget *pTarget)
{
    if (pTarget->nFolderFd != AT_FDCWD)
        close(pTarget->nFolderFd);
    pTarget->nFolderFd = AT_FDCWD;
    pTarget->bAside = 0;
}
