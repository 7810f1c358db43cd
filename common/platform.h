/*
 * platform.h: every operating-system service the tools use, behind one small
 * interface of our own. platform_posix.cpp implements it for POSIX systems;
 * every other file of the tools uses ISO C and C++ only. Each function that
 * can fail returns 1 or 0 and leaves the C library's error number set on
 * failure; the checks that only ask a question leave it as it was.
 */
#ifndef COMMON_PLATFORM_H
#define COMMON_PLATFORM_H

#include <cstdio>

/* Makes the run safe from how it was started: a closed standard stream is
   opened on the null device, so that no file the run opens can take its
   place and receive console text; a console that went away (a closed pipe)
   makes console writes fail instead of killing the run half-way through its
   output. */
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

/* 1 when szName names the very file pOpen has open (same device and file,
   through any hard or symbolic link), 0 otherwise or when it does not
   exist. */
int PLAT_IsSameFile(FILE *pOpen, const char *szName);

/* Opens szName for writing as the run's one output. */
int PLAT_CreateOutput(const char *szName, FILE **ppFile);

/* Makes the flushed output final under its name, once everything reached
   it; the output stays open for PLAT_CloseOutput. */
int PLAT_CommitOutput(FILE *pFile);

/* Closes the output. With bDiscard, what was written is removed, but only
   when its name (followed through symbolic links) still is the regular file
   that was written: a device, a FIFO or a file swapped in meanwhile stays.
   1 when the close succeeded. */
int PLAT_CloseOutput(FILE *pFile, int bDiscard);

#endif
