/*
 * faults.h: the fault hooks of the test builds (OSTREL_FAULT_HOOKS), for
 * faults the system cannot be brought into on demand (a full inode table,
 * a failing fsync or close, a link read short of memory). The shipped
 * programs are built without them: FAULT_HOOK is then 0.
 */
#ifndef PLATFORM_FAULTS_H
#define PLATFORM_FAULTS_H

#include "platform/platform.h"

#if defined(OSTREL_FAULT_HOOKS)
/* 1 with errno set when the fault nFault is armed and its passing calls
   are used up (0 after raising the signal of a negative one). */
int FaultHook(int nFault);
#define FAULT_HOOK(nFault) FaultHook(nFault)
#else
#define FAULT_HOOK(nFault) 0
#endif

#endif
