/*
 * faults.cpp: the fault hooks of the test builds; empty in the shipped
 * programs.
 */
#include "faults.h"

#if defined(OSTREL_FAULT_HOOKS)
#include <cerrno>
#include <csignal>

// Static storage starts at zero, so every fault is disarmed until a test sets it.
static int g_nFaultErrno[FAULT_COUNT];
static int g_nFaultPassing[FAULT_COUNT];

void PLAT_SetFaultAfter(int nFault, int nErrno, int nPassing)
{
    if (nFault >= 0 && nFault < FAULT_COUNT)
    {
        g_nFaultErrno[nFault] = nErrno;
        g_nFaultPassing[nFault] = nPassing;
    }
}

void PLAT_SetFault(int nFault, int nErrno)
{
    PLAT_SetFaultAfter(nFault, nErrno, 0);
}

int FaultHook(int nFault)
{
    if (g_nFaultErrno[nFault] == 0)
        return 0;
    // With nPassing 1, the first call lowers the count to 0 and passes; the second and all later
    // ones fail until the fault is set again.
    if (g_nFaultPassing[nFault] > 0)
    {
        g_nFaultPassing[nFault]--;
        return 0;
    }
    if (g_nFaultErrno[nFault] < 0)
    {
        // The entry stays armed, so each later call raises the signal again.
        raise(-g_nFaultErrno[nFault]);
        return 0;
    }
    errno = g_nFaultErrno[nFault];
    return 1;
}
#endif
