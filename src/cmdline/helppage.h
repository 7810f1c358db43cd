/*
 * helppage.h: the help pages a run shows: the program's general page or
 * the CRC page, chosen by the -h topic.
 */
#ifndef CMDLINE_HELPPAGE_H
#define CMDLINE_HELPPAGE_H

/* The help topics -h names: the general page and the CRC page. */
enum { HELP_TOPIC_GENERAL = 0, HELP_TOPIC_CRC = 1 };

/* HELP_TOPIC_CRC when szWord is exactly "crc", HELP_TOPIC_GENERAL
   otherwise (szWord may be null). */
int FindHelpTopic(const char *szWord);

/* Prints the CRC help page, one row per catalogued model, on standard
   output. */
void ShowCrcHelp();

/* Shows the help page a failed run leads to (the CRC page for
   HELP_TOPIC_CRC, the program's general page otherwise), then clears the
   error number: what failed was no C library call, and the page is no
   part of the failure. In quiet mode only a page asked for with -h is
   shown. */
void ShowHelpPage(int nHelpTopic, void (*pfnShowGeneralHelp)());

#endif
