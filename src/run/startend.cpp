/*
 * startend.cpp: the start and the end of a run.
 */
#include "run/startend.h"

#include <cerrno>
#include <cstring>

#include "cmdline/cmdline.h"
#include "cmdline/helppage.h"
#include "console/console.h"
#include "platform/platform.h"

/* The version question's answer; the exit status. */
static int AnswerVersion(const RunStart *pStart)
{
    errno = 0;
    int bWritten = printf("%s %s\n", pStart->szTool, OSTREL_VERSION_TEXT) >= 0;
    bWritten = fflush(stdout) == 0 && bWritten;
    return bWritten ? 0 : (errno != 0 ? errno : EIO);
}

int StartRun(const RunStart *pStart, int argc, char **argv, int *pnStatus)
{
    PLAT_GuardStandardStreams();
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
    {
        *pnStatus = AnswerVersion(pStart);
        return 0;
    }
    SetConsole(ScanConsoleMode(argc, argv), pStart->szTool);
    pStart->pfnResetSettings();
    if (pStart->bClearConsole)
        ClearConsole();
    /* The banner's frame and maker line are kept exactly as they have
       always been: callers and scripts read them. */
    ConsoleText("\r\n%s\r\n(c) 2026 the ostrel and pellik developers\r\n%s", pStart->szTitle, pStart->szPurpose);
    *pnStatus = -1;
    if (pStart->pfnParseCommandLine(argc, argv))
        return 1;
    ShowHelpPage(*pStart->pnHelpTopic, pStart->pfnShowGeneralHelp);
    return 0;
}

/* The status a failed close gives a run that had succeeded so far. */
static void NoteCloseFailure(int bClosed, int *pnStatus)
{
    if (!bClosed && *pnStatus == 0)
        *pnStatus = errno != 0 ? errno : 1;
}

/* Closes the source. Its close failing is a failure of the source: the
   quiet console reports it under the source's name (the full console's
   run sequence has no report after the closes, only the exit status). */
static void CloseInput(FILE **ppInput, const char *szInputName, int *pnStatus)
{
    int bClosed = PLAT_CloseSource(*ppInput);
    *ppInput = nullptr;
    if (bClosed)
        return;
    int nError = errno;
    NoteCloseFailure(0, pnStatus);
    if (ConsoleIsQuiet())
        ReportSystemError(szInputName, nError != 0 ? nError : EIO);
}

int EndRun(int bStagesOk, const char *szFailedFile, FILE **ppOutput, FILE **ppHeader, FILE **ppInput,
           const char *szInputName)
{
    int nError = bStagesOk ? 0 : errno;
    /* What the stages printed comes before the report on standard error. */
    fflush(stdout);
    int nStatus = bStagesOk ? 0 : (nError != 0 ? nError : 1);
    if (nError != 0)
        ReportSystemError(szFailedFile, nError);

    FILE **ppOutputs[] = {ppOutput, ppHeader};
    for (FILE **ppFile : ppOutputs)
        if (ppFile != nullptr && *ppFile != nullptr)
        {
            NoteCloseFailure(PLAT_CloseOutput(*ppFile, !bStagesOk), &nStatus);
            *ppFile = nullptr;
        }
    if (ppInput != nullptr && *ppInput != nullptr)
        CloseInput(ppInput, szInputName, &nStatus);
    return nStatus;
}
