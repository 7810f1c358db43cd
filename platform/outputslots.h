/*
 * outputslots.h: the table of open outputs (a C file and its header) that
 * both platform files keep, each with the slot type of its own system
 * (anything with a pFile member, null while the slot is free).
 */
#ifndef PLATFORM_OUTPUTSLOTS_H
#define PLATFORM_OUTPUTSLOTS_H

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "platform.h"

/* The first free slot, or null with the error number EMFILE when every
   slot holds an open output. */
template <typename Slot, size_t nSlots>
Slot *FreeSlot(Slot (&slots)[nSlots])
{
    for (Slot &slot : slots)
        if (slot.pFile == nullptr)
            return &slot;
    errno = EMFILE;
    return nullptr;
}

/* The slot of the open output pFile, or null. */
template <typename Slot, size_t nSlots>
Slot *SlotOf(Slot (&slots)[nSlots], FILE *pFile)
{
    for (Slot &slot : slots)
        if (slot.pFile == pFile && pFile != nullptr)
            return &slot;
    return nullptr;
}

/* 1 while any slot holds an open output, 0 when none does. */
template <typename Slot, size_t nSlots>
int AnyOutputOpen(const Slot (&slots)[nSlots])
{
    for (const Slot &slot : slots)
        if (slot.pFile != nullptr)
            return 1;
    return 0;
}

/* Flushes the slot's stream: 1 when the flush and every write before it
   succeeded, 0 with the error number (EIO for a write that failed
   earlier). */
template <typename Slot>
int FlushSlotStream(const Slot *pSlot)
{
    if (fflush(pSlot->pFile) != 0)
        return 0;
    if (ferror(pSlot->pFile))
    {
        errno = EIO;
        return 0;
    }
    return 1;
}

/* Closes the slot's stream after the steps before it (bOk: they all
   succeeded), marks it closed and notes in bSynced whether those steps
   and the close succeeded: 1 when they did, 0 with the error number of
   the first failure. pfnCloseFails, where not null, is asked after each
   close that succeeded whether it is to count as failed (a test build's
   fault hook, which sets the error number). */
template <typename Slot>
int CloseSlotStream(Slot *pSlot, int bOk, int (*pfnCloseFails)())
{
    int nSavedErrno = errno;
    int bClosed = fclose(pSlot->pFile) == 0 && (pfnCloseFails == nullptr || !pfnCloseFails());
    pSlot->bClosed = 1;
    pSlot->bSynced = bOk && bClosed;
    if (!bOk)
        errno = nSavedErrno;
    return pSlot->bSynced;
}

/* PLAT_CommitPair on either system: both outputs through pfnSyncClose
   (their flush, sync and close), then pfnRenamePair, which renames them
   as a pair with the interrupts held off. */
template <typename Slot, size_t nSlots>
int CommitSlotPair(Slot (&slots)[nSlots], FILE *pFirst, FILE *pSecond, PairFailure *pFailure,
                   int (*pfnSyncClose)(Slot *), int (*pfnRenamePair)(Slot *, Slot *, PairFailure *))
{
    Slot *pOne = SlotOf(slots, pFirst), *pTwo = SlotOf(slots, pSecond);
    pFailure->bSameTarget = 0;
    pFailure->bSecond = 0;
    pFailure->nPutBackError = 0;
    if (pOne == nullptr || pTwo == nullptr || pOne == pTwo)
    {
        errno = EINVAL;
        return 0;
    }
    if (!pfnSyncClose(pOne))
        return 0;
    pFailure->bSecond = 1;
    if (!pfnSyncClose(pTwo))
        return 0;
    pFailure->bSecond = 0;
    return pfnRenamePair(pOne, pTwo, pFailure);
}

#endif
