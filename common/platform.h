/*
 * platform.h: every operating-system service the tools use, behind one small
 * interface of our own. platform_posix.cpp implements it for POSIX systems,
 * platform_windows.cpp for Windows (the build picks one); every other file
 * of the tools uses ISO C and C++ only. Each function that
 * can fail returns 1 or 0 and leaves the C library's error number set on
 * failure; the checks that only ask a question leave it as it was.
 */
#ifndef COMMON_PLATFORM_H
#define COMMON_PLATFORM_H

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

/* 1 when standard output is a terminal that takes the ANSI escape sequences
   (the converter clears it with them), 0 otherwise. */
int PLAT_ConsoleTakesEscapes();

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

/* 1 when szName names the very file pOpen has open (same device and file,
   through any hard or symbolic link), 0 otherwise or when it does not
   exist. */
int PLAT_IsSameFile(FILE *pOpen, const char *szName);

/* 1 when szName names the very file that standard output or standard
   error is (same device and file) and that file is a regular file or a
   pipe, 0 otherwise, when szName does not exist, or when the console is a
   device (a terminal, the null device): writing a device the console also
   uses harms nothing. On Windows the names of the console device (CON,
   CONOUT$, in any folder and with any extension) are the console too: the
   target would be no file at all. Leaves the error number as it was. */
int PLAT_IsConsoleFile(const char *szName);

/*
 * Opens szName for writing as one output of the run; up to two may be
 * open at once (a C file and its header), each with its own temporary
 * file beside its own target; a third is refused with EMFILE. 1 on
 * success, 0 with the error number set (the errors of opening szName for
 * text writing: ENOENT for a missing folder, EACCES, EISDIR...). Leaves
 * the error number as it was on success.
 *
 * A regular file, new or existing, is not touched here: the text goes to
 * a new temporary file in the folder the name leads to (after following
 * symbolic links, so that a link keeps pointing where it did), named "."
 * + the file's name + "." + six random characters, which
 * PLAT_CommitOutput moves over the target. A new target gets the
 * permissions that creating it would give (0666 less the umask), an
 * existing one keeps its permission bits; its owner and other hard links
 * to it are not carried over. An existing target that may not be opened
 * for writing fails here as if it had been opened. Where no temporary file
 * can be made beside the target (a folder that may not be written, a
 * sticky folder holding another user's file, a name too long for the
 * prefix and suffix), and for targets that are no regular file (a device,
 * a FIFO), the target itself is opened for writing and truncated.
 *
 * While any output is open, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT
 * on POSIX; Ctrl+C, Ctrl+Break or closing the console elsewhere) removes
 * the temporary file, or a regular target being written in place, of
 * every output not yet committed, and then ends the run the way the
 * interrupt would have without the tool. The handling is installed with
 * the first open output and given back when the last one is closed.
 * Interrupts the run was started to ignore stay ignored.
 */
int PLAT_CreateOutput(const char *szName, FILE **ppFile);

/* Makes the flushed output pFile final under its name, once everything
   reached it (the other open output is not touched): the temporary file replaces the target in one step (an existing
   target stays whole until then, and a concurrent run's output is either
   wholly replaced or wholly kept). Nothing to do for an output written in
   place. 1 on success, 0 with the error number of the failed rename; the
   output stays open for PLAT_CloseOutput either way, and an interrupt
   after success leaves the output alone. */
int PLAT_CommitOutput(FILE *pFile);

/* Closes the output pFile and ends its slot. With bDiscard, what was
   written is removed: the
   temporary file, or a target written in place when its name (followed
   through symbolic links) still is the regular file that was written; a
   device, a FIFO or a file swapped in meanwhile stays, and a target that
   was being replaced is left exactly as it was before the run. Closing
   the last open output restores the interrupt handling the first
   PLAT_CreateOutput found. 1 when the close
   succeeded, 0 with the error number of the close. */
int PLAT_CloseOutput(FILE *pFile, int bDiscard);

#if defined(OSTREL_FAULT_HOOKS)
/* Test builds only: arms (nErrno, non-zero) or disarms (0) a fault: the
   creation of a temporary file, the sync or the close of an output then
   fails with nErrno, as on a file system out of inodes or a failing disk. */
enum { FAULT_CREATE, FAULT_SYNC, FAULT_CLOSE, FAULT_COUNT };
void PLAT_SetFault(int nFault, int nErrno);
#endif

#endif
