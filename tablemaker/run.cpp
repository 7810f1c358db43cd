/*
 * run.cpp: one table-maker run, from the banner to the exit status.
 */
#include <cerrno>
#include <cstdio>

#include "pellik.h"
#include "runend.h"

// Returns -1 when ParseCommandLine gives 0, before any unit is created, otherwise EndRun's result;
// main hands either on as the exit status.
int RunTableMaker(int argc, char **argv)
{
    GuardStandardStreams();
    ResetSettings();
    printf("\r\nCRC table maker v 1.0\r\n");
    printf("(c) 2026 the ostrel and pellik developers\r\n");
    printf("CRC lookup tables and update functions for C programs\r\n\r\n");

    if (!ParseCommandLine(argc, argv))
    {
        errno = 0;
        ShowHelpTopic(nHelpTopic, ShowHelp);
        return -1;
    }

    int bOk = CreateUnitFile();
    // pUnitFile is still null here when the model's width has no naming or fopen failed, so bOk is
    // 0 with nothing to close.
    return EndRun(bOk, &pUnitFile, szUnitName, nullptr);
}
