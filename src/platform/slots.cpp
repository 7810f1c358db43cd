/*
 * slots.cpp: the life of a run's outputs, the same on every system: a
 * free slot taken, the temporary file or the target itself opened, the
 * stream flushed, synced and closed, the rename over the target alone or
 * as a pair with its header, the clean-up after a failure, and the
 * interrupt handling from the first open output to the last. The system's
 * own steps are those of slots.h.
 */
#include "platform/slots.h"

#include <cerrno>

#include "platform/faults.h"

OutputSlot g_Outputs[MAX_OUTPUTS] = {{nullptr, 0, 0, OUTPUT_KEPT, 0, OUTPUT_TARGET_UNUSED},
                                     {nullptr, 0, 0, OUTPUT_KEPT, 0, OUTPUT_TARGET_UNUSED}};
/* The interrupts are handled here (CatchInterrupts succeeded). */
static int g_bInterruptsCaught;

/* A run that has just replaced the same target may hold it open a while:
   how often a rename is tried. */
enum { RENAME_TRIES = 100 };

/* Another run writing the same target may change it between two steps
   that look at it (its check and its open, finding the old target and
   keeping it aside; on Windows also hold it open meanwhile): how often
   such a step is tried, the first try and 8 more, a short pause before
   each. */
enum { RACE_TRIES = 9 };

/* The file a step meant to remove and could not, for PLAT_TakeLeftover:
   nError 0 while there is none. */
static struct
{
    int nError;
    char szName[1024];
} g_Leftover;

/* The first free slot, or null with the error number EMFILE when every
   slot holds an open output. */
static OutputSlot *FreeSlot()
{
    for (OutputSlot &slot : g_Outputs)
        if (slot.pFile == nullptr)
            return &slot;
    errno = EMFILE;
    return nullptr;
}

/* The slot of the open output pFile, or null. */
static OutputSlot *SlotOf(FILE *pFile)
{
    for (OutputSlot &slot : g_Outputs)
        if (slot.pFile == pFile && pFile != nullptr)
            return &slot;
    return nullptr;
}

/* 1 while any slot holds an open output, 0 when none does. */
static int AnyOutputOpen()
{
    for (const OutputSlot &slot : g_Outputs)
        if (slot.pFile != nullptr)
            return 1;
    return 0;
}

int AnyPartialOutput()
{
    for (const OutputSlot &slot : g_Outputs)
        if (slot.nKind != OUTPUT_KEPT)
            return 1;
    return 0;
}

/* Removes what the slot's kind says may be removed: 0 with the error
   number where a temporary file could not be removed, 1 otherwise.
   Async-signal-safe. */
static int RemovePartialOutput(OutputSlot *pSlot)
{
    int bRemoved = 1;
    if (pSlot->nKind == OUTPUT_TEMPORARY)
        bRemoved = RemoveTemporary(&pSlot->target);
    else if (pSlot->nKind == OUTPUT_IN_PLACE)
        RemoveInPlace(&pSlot->target);
    pSlot->nKind = OUTPUT_KEPT;
    return bRemoved;
}

/* Notes the target's temporary file (bAside 0) or its old target's second
   name (1) as left behind by a removal that failed with the error number
   set; one already gone (ENOENT) is left nowhere. */
static void NoteLeftover(const OutputTarget *pTarget, int bAside)
{
    if (errno == ENOENT)
        return;
    g_Leftover.nError = errno != 0 ? errno : EIO;
    LeftoverName(pTarget, bAside, g_Leftover.szName, sizeof(g_Leftover.szName));
}

int PLAT_TakeLeftover(const char **pszName, int *pnError)
{
    *pszName = g_Leftover.szName;
    *pnError = g_Leftover.nError;
    g_Leftover.nError = 0;
    return *pnError != 0;
}

void RemovePartialOutputs()
{
    for (OutputSlot &slot : g_Outputs)
        RemovePartialOutput(&slot);
}

/* Handles the interrupts from the first open output on, once for all. */
static void CatchInterruptsOnce()
{
    if (!g_bInterruptsCaught)
        g_bInterruptsCaught = CatchInterrupts();
}

/* Gives the interrupts back the handling found, once no output is open
   any more. */
static void RestoreInterrupts()
{
    if (AnyOutputOpen())
        return;
    if (g_bInterruptsCaught)
        ReleaseInterrupts();
    g_bInterruptsCaught = 0;
}

/* Frees the slot and what its target holds: its output is over. */
static void ReleaseSlot(OutputSlot *pSlot)
{
    int nSavedErrno = errno;
    pSlot->nKind = OUTPUT_KEPT;
    ReleaseTarget(&pSlot->target);
    pSlot->pFile = nullptr;
    pSlot->bClosed = 0;
    pSlot->bSynced = 0;
    pSlot->bDeferred = 0;
    errno = nSavedErrno;
}

/* Opens the temporary file for the target into *ppFile, or decides for
   writing in place (1, *ppFile null); 0 with errno when the output cannot
   be prepared. The interrupts are held off meanwhile, so that the file
   never exists without the handler knowing it (they come in only during
   the pause after a raced try, which left nothing). */
static int OpenReplacement(OutputSlot *pSlot, const char *szName, FILE **ppFile)
{
    InterruptGuard guard;
    BlockInterrupts(&guard);
    *ppFile = nullptr;
    int nPrepared = PrepareReplacement(pSlot, szName, ppFile);
    for (int nTry = 1; nPrepared == PREPARED_RACED && nTry < RACE_TRIES; nTry++)
    {
        AllowInterrupts(&guard);
        PauseBriefly();
        BlockInterrupts(&guard);
        nPrepared = PrepareReplacement(pSlot, szName, ppFile);
    }
    if (nPrepared == PREPARED_TEMPORARY)
        pSlot->nKind = OUTPUT_TEMPORARY;
    AllowInterrupts(&guard);
    return nPrepared == PREPARED_TEMPORARY || nPrepared == PREPARED_IN_PLACE;
}

/* PLAT_CreateOutput and PLAT_CreateDeferredOutput. */
static int CreateOutput(const char *szName, FILE **ppFile, int bDefer)
{
    int nSavedErrno = errno;
    *ppFile = nullptr;
    if (!AnyOutputOpen())
        g_Leftover.nError = 0;
    OutputSlot *pSlot = FreeSlot();
    if (pSlot == nullptr)
        return 0;
    ReleaseSlot(pSlot);
    if (!NameTarget(pSlot, szName))
        return 0;
    CatchInterruptsOnce();
    if (OpenReplacement(pSlot, szName, ppFile) && *ppFile == nullptr)
        *ppFile = OpenInPlace(pSlot, szName, bDefer);
    if (*ppFile == nullptr)
    {
        ReleaseSlot(pSlot);
        RestoreInterrupts();
        return 0;
    }
    pSlot->pFile = *ppFile;
    errno = nSavedErrno;
    return 1;
}

int PLAT_CreateOutput(const char *szName, FILE **ppFile)
{
    return CreateOutput(szName, ppFile, 0);
}

int PLAT_CreateDeferredOutput(const char *szName, FILE **ppFile)
{
    return CreateOutput(szName, ppFile, 1);
}

int PLAT_StartOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(pFile);
    if (pSlot == nullptr || !pSlot->bDeferred)
        return 1;
    InterruptGuard guard;
    BlockInterrupts(&guard);
    int bTruncated = TruncateFile(pFile);
    if (bTruncated)
    {
        pSlot->bDeferred = 0;
        pSlot->nKind = OUTPUT_IN_PLACE;
    }
    AllowInterrupts(&guard);
    return bTruncated;
}

/* Flushes an output's stream and checks its error state: 1 when
   everything written so far reached the file, 0 with the error number of
   the flush, or of the write that failed before (EIO where none is
   left). */
static int FlushOutputStream(FILE *pFile)
{
    if (fflush(pFile) != 0)
        return 0;
    if (ferror(pFile))
    {
        if (errno == 0)
            errno = EIO;
        return 0;
    }
    return 1;
}

/* Flushes the slot's stream, syncs its file to the disk and closes it,
   each checked: 1 when everything written is on the disk, 0 with the
   error number of the first failure. The stream is closed either way; a
   second call gives the first one's result (EIO when it failed). A close
   after a flush that succeeded may be failed by the fault hook. */
static int FlushSyncClose(OutputSlot *pSlot)
{
    if (pSlot->bClosed)
        return pSlot->bSynced ? 1 : (errno = EIO, 0); /* it failed before */
    int bFlushed = FlushOutputStream(pSlot->pFile);
    int bOk = bFlushed && SyncFile(pSlot->pFile);
    int nSavedErrno = errno;
    int bClosed = fclose(pSlot->pFile) == 0 && !(bFlushed && FAULT_HOOK(FAULT_CLOSE));
    pSlot->bClosed = 1;
    pSlot->bSynced = bOk && bClosed;
    if (!bOk)
        errno = nSavedErrno;
    return pSlot->bSynced;
}

int PLAT_SyncOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(pFile);
    return pSlot == nullptr || FlushSyncClose(pSlot);
}

/* Renames the slot's temporary file over its target (nothing to do for
   an output written in place or kept), interrupts held off by the
   caller; a try that may succeed later is repeated after a pause, during
   which pGuard, where not null, lets the interrupts in. 1 on success, 0
   with the error number of the rename. */
static int RenameOver(OutputSlot *pSlot, InterruptGuard *pGuard)
{
    if (pSlot->nKind != OUTPUT_TEMPORARY)
    {
        pSlot->nKind = OUTPUT_KEPT;
        return 1;
    }
    for (int nTry = 1;; nTry++)
    {
        int nRenamed = FAULT_HOOK(FAULT_RENAME) ? 0 : ReplaceTarget(&pSlot->target);
        if (nRenamed > 0)
            break;
        if (nRenamed == 0 || nTry >= RENAME_TRIES)
            return 0;
        if (pGuard != nullptr)
            AllowInterrupts(pGuard);
        PauseBriefly();
        if (pGuard != nullptr)
            BlockInterrupts(pGuard);
    }
    pSlot->nKind = OUTPUT_KEPT;
    return 1;
}

int PLAT_CommitOutput(FILE *pFile)
{
    OutputSlot *pSlot = SlotOf(pFile);
    if (pSlot == nullptr || !FlushSyncClose(pSlot))
        return pSlot == nullptr;
    InterruptGuard guard;
    BlockInterrupts(&guard);
    int bTemporary = pSlot->nKind == OUTPUT_TEMPORARY;
    int bRenamed = RenameOver(pSlot, &guard);
    if (bRenamed && bTemporary)
        SyncFolder(&pSlot->target);
    AllowInterrupts(&guard);
    return bRenamed;
}

/* Undoes the rename of an output: its old target back from the second
   name, or, where there was none, the new file removed. 1 on success, 0
   with the error number (the old target then stays under its second
   name). */
static int PutBack(OutputSlot *pSlot)
{
    if (FAULT_HOOK(FAULT_PUT_BACK))
        return 0;
    return pSlot->target.bAside ? RenameAsideBack(&pSlot->target) : RemoveTarget(&pSlot->target);
}

/* Keeps the slot's old target aside, tried again after a pause where
   another writer raced it. */
static int KeepAsideUnraced(OutputSlot *pSlot)
{
    int nKept = KeepAside(pSlot);
    for (int nTry = 1; nKept < 0 && nTry < RACE_TRIES; nTry++)
    {
        PauseBriefly();
        nKept = KeepAside(pSlot);
    }
    return nKept > 0;
}

/* The renames of PLAT_CommitPair, interrupts held off by the caller
   throughout: PAIR_COMMITTED, or the step that failed; where the first's
   old target could not be put back either, that error number in
   *pnPutBackError. */
static int RenamePair(OutputSlot *pOne, OutputSlot *pTwo, int *pnPutBackError)
{
    int bRenamesOne = pOne->nKind == OUTPUT_TEMPORARY;
    if (IsSameTarget(&pOne->target, &pTwo->target))
    {
        errno = 0;
        return PAIR_SAME_TARGET;
    }
    if (bRenamesOne && !KeepAsideUnraced(pOne))
        return PAIR_FIRST_FAILED;
    if (!RenameOver(pOne, nullptr))
    {
        UndoKeepAside(&pOne->target);
        return PAIR_FIRST_FAILED;
    }
    if (!RenameOver(pTwo, nullptr))
    {
        int nRenameErrno = errno;
        if (bRenamesOne && !PutBack(pOne))
            *pnPutBackError = errno != 0 ? errno : EIO;
        SyncFolder(&pOne->target);
        errno = nRenameErrno;
        return PAIR_SECOND_FAILED;
    }
    /* The pair is replaced: a second name that stays is only noted. */
    int nSavedErrno = errno;
    if (!DropAside(&pOne->target))
        NoteLeftover(&pOne->target, 1);
    errno = nSavedErrno;
    SyncFolder(&pOne->target);
    SyncFolder(&pTwo->target);
    return PAIR_COMMITTED;
}

/* The steps of PLAT_CommitPair over the two slots: PAIR_COMMITTED, or the
   step that failed, with the error number. */
static int CommitSlots(OutputSlot *pOne, OutputSlot *pTwo, int *pnPutBackError)
{
    if (pOne == nullptr || pTwo == nullptr || pOne == pTwo)
    {
        errno = EINVAL;
        return PAIR_FIRST_FAILED;
    }
    if (!FlushSyncClose(pOne))
        return PAIR_FIRST_FAILED;
    if (!FlushSyncClose(pTwo))
        return PAIR_SECOND_FAILED;
    /* One interrupt caught meanwhile ends the run once the pair is
       complete or undone. */
    InterruptGuard guard;
    BlockInterrupts(&guard);
    int nResult = RenamePair(pOne, pTwo, pnPutBackError);
    AllowInterrupts(&guard);
    return nResult;
}

int PLAT_CommitPair(FILE *pFirst, FILE *pSecond, PairFailure *pFailure)
{
    pFailure->nPutBackError = 0;
    pFailure->nFailed = CommitSlots(SlotOf(pFirst), SlotOf(pSecond), &pFailure->nPutBackError);
    return pFailure->nFailed == PAIR_COMMITTED;
}

int PLAT_CloseOutput(FILE *pFile, int bDiscard)
{
    OutputSlot *pSlot = SlotOf(pFile);
    int bClosed = pSlot != nullptr && pSlot->bClosed ? 1 : fclose(pFile) == 0;
    int nSavedErrno = errno;
    if (pSlot != nullptr)
    {
        InterruptGuard guard;
        BlockInterrupts(&guard);
        if (bDiscard && !RemovePartialOutput(pSlot))
            NoteLeftover(&pSlot->target, 0);
        ReleaseSlot(pSlot);
        AllowInterrupts(&guard);
        RestoreInterrupts();
    }
    errno = nSavedErrno;
    return bClosed;
}
