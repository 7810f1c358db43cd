/*
 * runend.h: the parts of a run sequence both tools share: clearing the
 * console, failing a check of the program's own, finishing and removing an
 * output file, and ending the run with its report and exit status.
 */
#ifndef COMMON_RUNEND_H
#define COMMON_RUNEND_H

#include <cstdio>

#include "compiler.h"

/* Makes the run safe from how it was started: a closed standard stream is
   opened on /dev/null, so that no file the run opens can take its place and
   receive console text; a console that went away (a closed pipe) makes
   console writes fail instead of killing the run half-way through its
   output. Leaves the error number as it was. */
void GuardStandardStreams();

/* Clears the console when standard output is a terminal; writes nothing
   otherwise. Leaves the error number as it was. */
void ClearConsole();

/* Shows the help page a command line asked for: the CRC page for topic 1,
   the program's general page otherwise. */
void ShowHelpTopic(int nHelpTopic, void (*pfnShowGeneralHelp)());

/* Prints a stage's own error message, clears the error number (no C library
   call failed) and returns 0 for the stage to return. */
int FailCheck(const char *szFormat, ...) OSTREL_PRINTF_FORMAT(1, 2);

/* Flushes an output file and checks its error state: 1 when everything
   written so far reached the file, 0 with the error number set otherwise. */
int FinishOutputFile(FILE *pFile);

/* 1 when szName names the very file pOpen has open (same device and inode,
   through any hard or symbolic link), 0 otherwise or when it does not exist. */
int IsSameFile(FILE *pOpen, const char *szName);

/*
 * Ends a run after its stages. When a stage failed with the C library's
 * error number set, reports "System error" on standard error. Closes the
 * output, removing it when the stages failed after it was opened and it is
 * a regular file, then the input (either may be null). Returns the exit
 * status: 0 after success, the error number after a C library failure, 1
 * after a check of the program's own.
 */
int EndRun(int bStagesOk, FILE **ppOutput, const char *szOutputName, FILE **ppInput);

#endif
