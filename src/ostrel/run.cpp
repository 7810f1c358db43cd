/*
 * run.cpp: one converter run, from clearing the console to the exit status.
 */
#include <cerrno>

#include "cmdline/helppage.h"
#include "console/console.h"
#include "ostrel/ostrel.h"
#include "run/startend.h"

namespace ostrel
{

int RunConverter(int argc, char **argv)
{
    /* The banner is kept exactly as it has always been: callers and
       scripts read it. */
    static const RunStart start = {"ostrel", 1, "Binary file to C-array convert utility v 1.0",
                                   "Binary data and CRC checks for C programs\r\n", ResetSettings,
                                   ParseCommandLine, ShowHelp, &nHelpTopic};
    ConverterRun run;
    ResetRunState(&run);
    int nStatus = 0;
    if (!StartRun(&start, argc, argv, &nStatus))
        return nStatus;
    WarnCrcStart();

    int bOk = OpenSourceFile(&run);
    if (bOk)
        bOk = CreateTargetFile(&run);
    else if (errno == 0)
        /* A check of the source stage failed: show how to call the tool. */
        ShowHelpPage(nHelpTopic, ShowHelp);
    return EndRun(bOk, run.szFailedFile, &run.pTargetFile, &run.pHeaderFile, &run.pSourceFile, szSourceName);
}

}  // namespace ostrel
