/*
 * console.h: the console pieces both tools share: clearing the console,
 * showing a help page after a failure and reporting a failed check of the
 * program's own.
 */
#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include "compiler.h"

/* Clears the console when standard output is a terminal; writes nothing
   otherwise. Leaves the error number as it was. */
void ClearConsole();

/* Shows the help page a failed run leads to (the CRC page for topic 1, the
   program's general page otherwise), then clears the error number: what
   failed was no C library call, and the page is no part of the failure. */
void ShowHelpPage(int nHelpTopic, void (*pfnShowGeneralHelp)());

/* Prints a stage's own error message, clears the error number (no C library
   call failed) and returns 0 for the stage to return. */
int FailCheck(const char *szFormat, ...) OSTREL_PRINTF_FORMAT(1, 2);

#endif
