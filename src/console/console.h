/*
 * console.h: the console both tools share. One program-wide switch, the
 * console mode, decides where everything goes: the full console of an
 * interactive run prints progress and messages on standard output, as it
 * always did; the quiet console of a build step prints nothing there and
 * writes each message as one line "<tool>: [<file>: ]<text>\n" on standard
 * error, the file being the one the message is given with. Every print of
 * the tools goes through ConsoleText (progress) or a message call below,
 * so that no print site decides for itself.
 */
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include "compiler/compiler.h"

enum
{
    CONSOLE_FULL = 0, /* today's console: banner, stages, progress, messages */
    CONSOLE_QUIET = 1 /* standard output stays empty; messages on standard error */
};

/* Sets the console mode and the tool name ("ostrel", "pellik") that quiet
   messages begin with. */
void SetConsole(int nMode, const char *szTool);

/* 1 in quiet mode. */
int ConsoleIsQuiet();

/* Progress text: printed on standard output in full mode, dropped in quiet
   mode. Never give user text as the format. */
void ConsoleText(const char *szFormat, ...) OSTREL_PRINTF_FORMAT(1, 2);

/* A message about the command line ("Program error..."), which concerns
   no file: printed on standard output in full mode; in quiet mode written
   on standard error as "<tool>: <text>\n", where <text> is the message
   without its leading line ends, blanks and "-" and without its trailing
   line ends.
   Quiet text is read as UTF-8: each byte that is no part of a valid
   sequence (overlong forms, surrogates and values above U+10FFFF
   included) and each control character (C0, DEL, C1) is written as one
   "?", so that no name can steer the terminal. */
void ConsoleError(const char *szFormat, ...) OSTREL_PRINTF_FORMAT(1, 2);

/* A warning that the full console does not give (its texts are fixed):
   in quiet mode written on standard error as "<tool>: warning: <text>\n";
   nothing in full mode. */
void ConsoleWarning(const char *szFormat, ...) OSTREL_PRINTF_FORMAT(1, 2);

/* Reports a failed C library call with error number nError on standard
   error: "\r\nSystem error N: <text>\n" (the C library's error printer) in
   full mode, "<tool>: [<file>: ]System error N: <text>\n" in quiet mode,
   <file> being szFile (its name as typed; null or empty for none), the
   file the failure concerns. */
void ReportSystemError(const char *szFile, int nError);

/* Clears the console when standard output is a terminal; writes nothing
   otherwise or in quiet mode. Leaves the error number as it was. */
void ClearConsole();

/* Notes that the command line asked for a help page with -h and a value:
   the one page a quiet run prints. */
void NoteHelpRequest();

/* 1 when a help page goes on the console: always in full mode, in quiet
   mode only one asked for with -h. */
int ConsoleShowsHelp();

/* Prints a stage's own error message as ConsoleError does, in quiet mode
   as "<tool>: [<file>: ]<text>\n", <file> being szFile (its name as typed;
   null or empty for none), the file the check concerns; clears the error
   number (no C library call failed) and returns 0 for the stage to
   return. */
int FailCheck(const char *szFile, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

#endif
