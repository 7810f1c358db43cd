/*
 * run.cpp: one table-maker run, from the banner to the exit status.
 */
#include "pellik/pellik.h"
#include "run/startend.h"

namespace pellik
{

int RunTableMaker(int argc, char **argv)
{
    /* The banner is kept exactly as it has always been: callers and
       scripts read it. */
    static const RunStart start = {"pellik", 0, "CRC table maker v 1.0",
                                   "CRC lookup tables and update functions for C programs\r\n\r\n",
                                   ResetSettings, ParseCommandLine, ShowHelp, &nHelpTopic};
    TableMakerRun run;
    ResetRunState(&run);
    int nStatus = 0;
    if (!StartRun(&start, argc, argv, &nStatus))
        return nStatus;
    int bOk = CreateUnitFile(&run);
    return EndRun(bOk, run.szFailedFile, &run.pUnitFile, &run.pHeaderFile, nullptr, nullptr);
}

}  // namespace pellik
