/*
 * startend.h: the frame of a run both tools share: its start (guarded
 * streams, settings, banner, command line, help page) and its end (the
 * system-error report, closing the files and the exit status).
 */
#ifndef RUN_STARTEND_H
#define RUN_STARTEND_H

#include <cstdio>

/* What a program's run starts with. */
struct RunStart
{
    const char *szTool;                       /* "ostrel", "pellik": the name quiet messages start with */
    int bClearConsole;                        /* clear the console before the banner */
    const char *szTitle;                      /* the banner's first line */
    const char *szPurpose;                    /* its last line, with its line end(s) */
    void (*pfnResetSettings)();               /* settings to their defaults */
    int (*pfnParseCommandLine)(int argc, char **argv);
    void (*pfnShowGeneralHelp)();
    const int *pnHelpTopic;                   /* the help topic the command line chose */
};

/* Starts a run. The version question, "--version" as the only argument,
   is answered on standard output, "<tool> <version>" and a line feed,
   with no banner. Any other command line: guards the standard streams,
   resets, takes the console mode from the command line, prints the banner
   (title, maker, purpose) and reads the command line. 1 when the stages
   may run; 0 when the run ends here, with *pnStatus its exit status: 0
   after the version's answer (the error number when it could not be
   written), -1 after a refused command line or a help request, with its
   help page shown. */
int StartRun(const RunStart *pStart, int argc, char **argv, int *pnStatus);

/*
 * Ends a run after its stages. When a stage failed with the C library's
 * error number set, reports "System error" on standard error, in quiet
 * mode under szFailedFile, the file the stage noted the failure concerns
 * (null for none). Closes the
 * outputs (the generated file, then the header), removing those not yet
 * final when the stages failed, then the input szInputName (any may be
 * null); a failed close of the input is reported in quiet mode under its
 * name. Returns the exit status: 0 after success, the
 * error number after a C library failure, 1 after a check of the program's
 * own.
 */
int EndRun(int bStagesOk, const char *szFailedFile, FILE **ppOutput, FILE **ppHeader, FILE **ppInput,
           const char *szInputName);

#endif
