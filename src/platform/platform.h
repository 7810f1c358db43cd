/*
 * platform.h: every operating-system service the tools use, behind one small
 * interface of our own. The *_posix.cpp files implement it for POSIX systems,
 * the *_windows.cpp files for Windows (the build picks one set), slots.cpp
 * an output's life for both; every other file
 * of the tools uses ISO C and C++ only. Each function that
 * can fail returns 1 or 0 and leaves the C library's error number set on
 * failure; the checks that only ask a question leave it as it was.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdio>

/* Gives main()'s arguments as UTF-8, the form every name takes inside the
   tools. POSIX systems pass the bytes as typed, so they stay; Windows
   passes them in the ANSI code page, so its UTF-16 command line is read
   instead (a unit that is no UTF-16 becomes U+FFFD). */
void PLAT_ProgramArguments(int *pArgc, char ***pArgv);

/* Makes the run safe from how it was started: a closed standard stream is
   opened on the null device, so that no file the run opens can take its
   place and receive console text; a console that went away (a closed pipe)
   makes console writes fail instead of killing the run half-way through its
   output; a write beyond a file-size limit of the system fails (EFBIG)
   instead of killing the run, so that the normal clean-up runs. Leaves the
   error number as it was. */
void PLAT_GuardStandardStreams();

/* Readies standard output for the ANSI escape sequences (the converter
   clears the console with them): a Windows console is switched to taking
   them where it does not yet; a POSIX terminal takes them as it is. 1 when
   standard output is a terminal or console that takes them now, 0
   otherwise (nothing is switched then). Leaves the error number as it
   was. */
int PLAT_EnableConsoleEscapes();

/* Opens szName for binary reading without waiting: opening a FIFO that has
   no writer would block for good. A folder is refused with EISDIR. */
int PLAT_OpenSource(const char *szName, FILE **ppFile);

/* The length of an open source, measured by seeking to its end and back to
   its start; fails (ESPIPE) on a stream that cannot seek. */
int PLAT_MeasureSource(FILE *pFile, unsigned long long *pqwSize);

/* Whether the source pFile, read up to its measured length, ends there:
   *pbEnded 1 when no byte follows, 0 when one does (it is read and
   lost: the run then fails). A source that is no regular file (a device)
   is read without waiting, and no byte ready counts as its end. 1 on
   success, 0 with the error number of a failed read. */
int PLAT_SourceEnded(FILE *pFile, int *pbEnded);

/* Closes a source PLAT_OpenSource opened: 1 on success, 0 with the error
   number of the close (a network or FUSE file system's flush may fail). */
int PLAT_CloseSource(FILE *pFile);

/* The file's own name within szPath: what follows its last folder
   separator ("/"; on Windows also a backslash and a drive's ":"), or szPath
   itself where it has none. */
const char *PLAT_FileNamePart(const char *szPath);

/* 1 when szName names the very file pOpen has open (same device and file,
   through any hard or symbolic link), 0 otherwise or when it does not
   exist. */
int PLAT_IsSameFile(FILE *pOpen, const char *szName);

/* 1 when the names szOne and szOther lead to one output: after following
   symbolic links by hand as PLAT_CreateOutput does, the same folder (by
   identity: device and file; on Windows volume and file ID, after the
   system's full-path rules) and the same final name (byte for byte; on
   Windows without case, trailing dots and blanks dropped), or, where both
   exist, the same file. Whether they exist does not matter: nothing is
   opened but folders. 0 when they differ or either cannot be followed
   (PLAT_CreateOutput then reports why). Leaves the error number as it
   was. */
int PLAT_IsSameOutput(const char *szOne, const char *szOther);

/* 1 when szName names the very file that standard output or standard
   error is (same device and file) and that file is a regular file or a
   pipe, 0 otherwise, when szName does not exist, or when the console is a
   device (a terminal, the null device): writing a device the console also
   uses harms nothing. On Windows the names of the console device (CON,
   CONIN$, CONOUT$, in any folder and with any extension, and whatever the
   system's full-path rules turn into one of them) are the console too:
   the target would be no file at all. Leaves the error number as it was. */
int PLAT_IsConsoleFile(const char *szName);

/*
 * Opens szName for writing as one output of the run; up to two may be
 * open at once (a C file and its header), each with its own temporary
 * file beside its own target; a third is refused with EMFILE. 1 on
 * success, 0 with the error number set (the errors of opening szName for
 * text writing: ENOENT for a missing folder, EACCES, EISDIR..., or of
 * making the temporary file). Leaves the error number as it was on
 * success.
 *
 * A regular file, new or existing, is not touched here: the text goes to
 * a new temporary file in the folder the name leads to (after following
 * symbolic links, so that a link keeps pointing where it did), named "."
 * + the file's name + "." + six random characters, the name cut short
 * (between two characters) where the whole would pass the folder's name
 * limit; PLAT_CommitOutput moves it over the target. The links followed
 * by hand are checked against the system's own following of szName (on
 * POSIX an existing target is opened as given, for writing, without
 * creating or truncating it), so that a link the system refuses to
 * follow for this user fails here with the system's error. A target that
 * another writer changes between the check and the open (a new file
 * renamed over it, or the file made or moved away; on Windows the old
 * target moved aside by another run) is looked at again from its name
 * after a short pause, up to 8 more times, before the output fails with
 * the error of that step (EAGAIN where the name led elsewhere each
 * time). A new target gets the permissions that creating it would give
 * (0666 less the umask), an existing one keeps its permission bits where
 * the file system has them; its owner and other hard links to it are not carried over. An
 * existing target that may not be opened for writing fails here as if it
 * had been opened. Only where no temporary file can replace the target
 * (a folder this user may not write and search, a sticky folder holding
 * a file of neither this user nor the folder's owner, an append-only
 * folder), and for targets that are no regular file (a device, a FIFO),
 * is the target itself opened for writing and truncated; any other
 * failure to make the temporary file fails here. A name that leads to a
 * file or folder the run itself holds open for its other output (a
 * /dev/fd/N or /proc/self/fd/N naming a descriptor the run opened after it
 * started) fails with ENOENT: the name led to nothing when the run
 * started.
 *
 * While any output is open, an interrupt (on POSIX SIGINT, SIGTERM,
 * SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
 * SIGSYS, SIGTRAP, SIGABRT and SIGPWR, each only where its handling at the
 * start is the default; Ctrl+C, Ctrl+Break or closing the console
 * elsewhere) removes the temporary file, or a regular target being
 * written in place, of every output not yet committed, and then ends the
 * run the way the interrupt would have without the tool. The handling is
 * installed with the first open output and given back when the last one
 * is closed. The signal mask is never opened up: a signal blocked at the
 * start stays blocked.
 */
int PLAT_CreateOutput(const char *szName, FILE **ppFile);

/* As PLAT_CreateOutput, for an output that may turn out unchanged (a
   header) or that must stay untouched until every output of the run is
   open (the C file beside it): a target to be written in place is
   opened without being truncated, and nothing of it changes until
   PLAT_StartOutput; closed before that, with or without discarding, it
   stays exactly as it was (its time too). An output with a temporary file
   is as from PLAT_CreateOutput. */
int PLAT_CreateDeferredOutput(const char *szName, FILE **ppFile);

/* Readies an output of PLAT_CreateDeferredOutput for writing: a target
   written in place is truncated now (and from now on removed after a
   failure, as PLAT_CloseOutput says). Nothing to do for the others. 1 on
   success, 0 with the error number of the truncation. */
int PLAT_StartOutput(FILE *pFile);

/* The position in the output pFile that the next write goes to, counted
   from its first byte, into *pqwOffset: 1 on success, 0 with the error
   number set where the output cannot be positioned (ESPIPE for a pipe or
   a terminal). */
int PLAT_OutputPosition(FILE *pFile, unsigned long long *pqwOffset);

/* Writes the nBytes at pBytes over the output's bytes from qwOffset on
   (which the run wrote before), then goes back to its end for the writes
   that follow: 1 on success, 0 with the error number set. */
int PLAT_RewriteOutput(FILE *pFile, unsigned long long qwOffset, const void *pBytes, size_t nBytes);

/* The steps of PLAT_CommitOutput before the rename, each checked: flush
   (with every write before it: a write that failed keeps its error
   number, EIO where none is left), sync to the disk (a regular file
   only), close. A run with two outputs
   takes both through these before either is renamed, so that no failure
   of one leaves the other replaced. 1 on success (or when done before),
   0 with the error number of the failed step (EIO when it failed before);
   pFile is closed either way. */
int PLAT_SyncOutput(FILE *pFile);

/* Makes the output pFile final under its name (the other open output is
   not touched), in this order, each step checked: flush, sync to the disk
   (a regular file only), close (these three skipped when PLAT_SyncOutput
   did them), then the rename of the temporary file
   over the target in one step (an existing target stays whole until
   then, and a concurrent run's output is either wholly replaced or wholly
   kept). Nothing that can fail comes after the rename. For an output
   written in place the steps before the rename. 1 on success, 0 with the
   error number of the failed step, the temporary file still there for
   PLAT_CloseOutput to remove and the old target untouched. Either way
   pFile is closed: it must not be written again. */
int PLAT_CommitOutput(FILE *pFile);

/* How a PLAT_CommitPair ended: the one step that failed, said once where
   it fails. */
enum
{
    PAIR_COMMITTED,     /* nothing failed: both outputs are final */
    PAIR_FIRST_FAILED,  /* a step of the first output: its sync or close, keeping its old target
                           aside, its rename */
    PAIR_SECOND_FAILED, /* a step of the second output: its sync or close, its rename (the first
                           then put back) */
    PAIR_SAME_TARGET    /* the two outputs lead to one file now: nothing renamed, error number 0 */
};

/* Why a PLAT_CommitPair failed. */
struct PairFailure
{
    int nFailed;       /* PAIR_FIRST_FAILED, PAIR_SECOND_FAILED or PAIR_SAME_TARGET */
    int nPutBackError; /* not 0: the first output's old file could not be put back either (this
                          error number); it is then left under its kept-aside name */
};

/*
 * Makes the outputs pFirst (a header) and pSecond (its C file) final
 * together: both are taken through PLAT_SyncOutput's steps (done before,
 * as a run does), their folders and final names are compared again by
 * identity (the same target: PAIR_SAME_TARGET, nothing renamed), then the
 * first's old target, where there is one, is kept aside under a second
 * name in its folder (a hard link ".NAME.XXXXXX"; on Windows a move to that
 * name), the first is renamed over its target, then the second. Where the
 * second's rename fails, the first's old target goes back (or, where there
 * was none, its new file is removed), the folder is synced, and the run
 * fails with the second's error: both targets old. A failure to keep the
 * old target aside fails before any rename; an old target that another
 * writer renamed away before it could be kept aside (the link fails with
 * ENOENT; on Windows the move, also where another run holds it open to
 * compare it) is looked at again after a short pause, up to 8 more times,
 * before it fails so. Once both are renamed, the old target's second name
 * is removed; where that removal fails the pair stays replaced, and the
 * file is left for PLAT_TakeLeftover to name. An output written in place
 * has no rename and cannot be put back. The interrupts wait meanwhile
 * (POSIX: blocked, the mask then restored exactly; Windows: the control
 * handler waits), so that one caught there ends the run after the pair is
 * complete or undone. 1 on success; 0 with the error number of the failed
 * step and *pFailure saying which. Both files are closed either way.
 */
int PLAT_CommitPair(FILE *pFirst, FILE *pSecond, PairFailure *pFailure);

/* Ends the output pFile and its slot. For an output not committed, closes
   it and, with bDiscard, removes what was written: the temporary file, or
   a target written in place when its name (followed through symbolic
   links) still is the regular file that was written; a device, a FIFO or
   a file swapped in meanwhile stays, and a target that was being
   replaced is left exactly as it was before the run. For a committed
   output only what is left (after a failed commit, with bDiscard: the
   temporary file's removal). A temporary file that cannot be removed is
   left for PLAT_TakeLeftover to name. Closing the last open output
   restores the interrupt handling the first PLAT_CreateOutput found. 1
   when the close it performs succeeded (or it performs none), 0 with the
   error number of the close. */
int PLAT_CloseOutput(FILE *pFile, int bDiscard);

/* The file a step of the outputs meant to remove and could not (the
   removal refused or failed) since the run's first output was created:
   the old target's second name once PLAT_CommitPair has replaced the pair,
   or the temporary file PLAT_CloseOutput discarded. 1 with the file's own
   name in its folder (UTF-8; the folder is its target's, the one a
   symbolic link there leads to) in *pszName, valid until the next such
   failure, and the error number of the removal in *pnError, the note then
   cleared; 0 when nothing was left. Leaves the error number as it was. */
int PLAT_TakeLeftover(const char **pszName, int *pnError);

#if defined(OSTREL_FAULT_HOOKS)
/* Test builds only: arms (nErrno, non-zero) or disarms (0) a fault: the
   creation of a temporary file, the sync or the close of an output, the
   reading of a link on the target's way, the rename of a temporary file
   over its target, keeping an old target aside, putting it back, the
   source's close, the removal of a kept-aside old target or of a
   discarded temporary file, or the open of an existing target that checks
   the links followed by hand then fails with nErrno, as on a file system
   out of inodes, a failing disk, a system short of memory, a target that
   is a mount point or a file system without hard links. PLAT_SetFaultAfter
   lets nPassing such calls succeed first (the first output's sync passes,
   the second's fails); PLAT_SetFaultTimes also disarms it after nTimes
   failures (0: never), as a race that another writer wins only so often. A
   negative nErrno raises the signal -nErrno at that call instead, and the
   call goes on: an interrupt that comes at that very point, or a signal
   whose handler plays another writer there. */
enum { FAULT_CREATE, FAULT_SYNC, FAULT_CLOSE, FAULT_READLINK, FAULT_RENAME, FAULT_KEEP_ASIDE, FAULT_PUT_BACK,
       FAULT_SOURCE_CLOSE, FAULT_REMOVE, FAULT_TARGET_OPEN, FAULT_COUNT };
void PLAT_SetFault(int nFault, int nErrno);
void PLAT_SetFaultAfter(int nFault, int nErrno, int nPassing);
void PLAT_SetFaultTimes(int nFault, int nErrno, int nPassing, int nTimes);
#endif

#endif
