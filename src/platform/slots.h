/*
 * slots.h: the open outputs of a run (a C file and its header) and the
 * steps each system takes its own way. slots.cpp runs an output's life
 * (create, start, sync, commit alone or as a pair, close) once for every
 * system over these steps; slots_posix.cpp or slots_windows.cpp takes the
 * interrupts and the files' own steps, target_posix.cpp or
 * target_windows.cpp the target's name and its replacement.
 */
#ifndef PLATFORM_SLOTS_H
#define PLATFORM_SLOTS_H

#include <csignal>
#include <cstdio>

#include "platform/platform.h"

#if defined(_WIN32)
#include "platform/system_windows.h"
#else
#include "platform/system_posix.h"
#endif

/* How an output is written, and so what a failure or an interrupt
   removes. */
enum
{
    OUTPUT_KEPT,      /* nothing to remove: a device, or committed */
    OUTPUT_TEMPORARY, /* the temporary file beside the target */
    OUTPUT_IN_PLACE,  /* the regular target itself, while it is that file */
};

/* What the preparation of an output found: a temporary file to write,
   the target to be written in place, or a failure (errno set); or a
   target that another writer changed between its check and its open
   (errno set: the failure should no later try succeed). */
enum { PREPARED_TEMPORARY, PREPARED_IN_PLACE, PREPARED_FAILED, PREPARED_RACED };

/* One output of a run. Everything is prepared before the interrupt
   handler may need it; nKind is set last. */
struct OutputSlot
{
    FILE *pFile;   /* null: the slot is free */
    int bClosed;   /* the stream was closed by the sync or the commit */
    int bSynced;   /* ... after its flush, sync and close all succeeded */
    volatile sig_atomic_t nKind;
    int bDeferred; /* in place, not truncated before PLAT_StartOutput */
    OutputTarget target;
};
enum { MAX_OUTPUTS = 2 };

/* The open outputs: the one registration the interrupt handlers, which
   take no arguments, find them by. */
extern OutputSlot g_Outputs[MAX_OUTPUTS];

/* For the interrupt handlers (only async-signal-safe calls): 1 while any
   output has something to remove; every such output's partial file
   removed. */
int AnyPartialOutput();
void RemovePartialOutputs();

/* The interrupts (POSIX: the signals that end a run; Windows: the console
   control events). CatchInterrupts starts handling them: 1 when it did.
   ReleaseInterrupts gives them back the handling found. */
int CatchInterrupts();
void ReleaseInterrupts();

/* Keeps the interrupt handler out until AllowInterrupts (POSIX: the
   signals blocked, the mask then restored exactly; Windows: the handler
   waits on a lock). Both leave the error number as it was. */
void BlockInterrupts(InterruptGuard *pGuard);
void AllowInterrupts(const InterruptGuard *pGuard);

/* A short pause before another try at a rename. */
void PauseBriefly();

/* The stream's file synced to the disk where it is a file there (a device
   or a pipe has nothing to sync); the file truncated to nothing. 1 on
   success, 0 with the error number. */
int SyncFile(FILE *pFile);
int TruncateFile(FILE *pFile);

/* The target's system resources given back and its notes cleared (the
   slot is free again). */
void ReleaseTarget(OutputTarget *pTarget);

/* What is known of the target before its handler is set: 1, or 0 with
   the error number of a name that can name no output. */
int NameTarget(OutputSlot *pSlot, const char *szName);

/* Makes the temporary file that will replace the target and its stream
   in *ppFile (PREPARED_TEMPORARY), or decides for writing in place
   (PREPARED_IN_PLACE), or fails (PREPARED_FAILED or PREPARED_RACED, errno
   set; nothing is left to remove); interrupts blocked by the caller. */
int PrepareReplacement(OutputSlot *pSlot, const char *szName, FILE **ppFile);

/* Opens the target itself for writing, truncating it unless bDefer; a
   file there is noted (nKind, bDeferred) so that a failure or an
   interrupt can remove what was written. Null with errno on failure. */
FILE *OpenInPlace(OutputSlot *pSlot, const char *szName, int bDefer);

/* Removals for RemovePartialOutputs (async-signal-safe): the temporary
   file (1, or 0 with the error number); the target written in place while
   its name still is that file. */
int RemoveTemporary(const OutputTarget *pTarget);
void RemoveInPlace(const OutputTarget *pTarget);

/* One try at renaming the temporary file over the target in one step: 1
   on success; 0 with the error number; -1 with it where a later try may
   succeed (Windows: a run that has just replaced the target still holds
   it open). */
int ReplaceTarget(OutputTarget *pTarget);

/* The target's folder synced, so that its new names are on the disk too;
   the error number stays. */
void SyncFolder(const OutputTarget *pTarget);

/* 1 when the two targets are one: the same folder and final name, or two
   names of one existing file. */
int IsSameTarget(const OutputTarget *pOne, const OutputTarget *pOther);

/* The old target of an output about to be renamed over it, given a
   second name in its folder (bAside) so that it can be put back; nothing
   to do where none is there. 1 on success, 0 with the error number; -1
   with it where another writer raced it (renamed it away meanwhile; on
   Windows also held it open). */
int KeepAside(OutputSlot *pSlot);

/* After a failed rename over it, the old target under its own name again
   (the second name dropped or moved back); the error number stays. */
void UndoKeepAside(OutputTarget *pTarget);

/* The old target moved back from its second name over the target; the
   new target removed where there was no old one. 1 on success, 0 with
   the error number. */
int RenameAsideBack(OutputTarget *pTarget);
int RemoveTarget(const OutputTarget *pTarget);

/* The second name of an old target that was replaced for good removed
   (where there is one): 1, or 0 with the error number of the removal.
   bAside is cleared either way. */
int DropAside(OutputTarget *pTarget);

/* The own name in its folder (UTF-8) of the target's temporary file
   (bAside 0) or of its old target's second name (1), cut to nSize - 1
   bytes. */
void LeftoverName(const OutputTarget *pTarget, int bAside, char *szName, size_t nSize);

#endif
