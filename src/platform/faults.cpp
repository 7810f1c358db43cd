/*
 * faults.cpp: the fault hooks of the test builds; empty in the shipped
 * programs.
 */
#include "platform/faults.h"

#if defined(OSTREL_FAULT_HOOKS)
#include <cerrno>
#include <csignal>

static int g_nFaultErrno[FAULT_COUNT];
static int g_nFaultPassing[FAULT_COUNT];
static int g_nFaultTimes[FAULT_COUNT]; /* 0: without end */

void PLAT_SetFaultTimes(int nFault, int nErrno, int nPassing, int nTimes)
{
    // An index out of range is dropped silently; FaultHook itself does not check its index.
    if (nFault >= 0 && nFault < FAULT_COUNT)
    {
        g_nFaultErrno[nFault] = nErrno;
        g_nFaultPassing[nFault] = nPassing;
        g_nFaultTimes[nFault] = nTimes;
    }
}

void PLAT_SetFaultAfter(int nFault, int nErrno, int nPassing)
{
    PLAT_SetFaultTimes(nFault, nErrno, nPassing, 0);
}

void PLAT_SetFault(int nFault, int nErrno)
{
    PLAT_SetFaultAfter(nFault, nErrno, 0);
}

int FaultHook(int nFault)
{
    if (g_nFaultErrno[nFault] == 0)
        return 0;
    if (g_nFaultPassing[nFault] > 0)
    {
        g_nFaultPassing[nFault]--;
        return 0;
    }
    // Copied first, because the last counted failure clears the slot below and this call must
    // still deliver it.
    int nErrno = g_nFaultErrno[nFault];
    // With a count of 1 this failure disarms the fault; a count of 0 skips the decrement, so it
    // stays armed.
    if (g_nFaultTimes[nFault] > 0 && --g_nFaultTimes[nFault] == 0)
        g_nFaultErrno[nFault] = 0;
    if (nErrno < 0)
    {
        // The counters are already updated, so a handler that reaches this hook again sees the new
        // state.
        raise(-nErrno);
        return 0;
    }
    errno = nErrno;
    return 1;
}
#endif
