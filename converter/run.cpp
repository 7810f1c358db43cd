/*
 * run.cpp: one converter run, from clearing the console to the exit status.
 */
#include <cerrno>
#include <cstdio>

#include "ostrel.h"
#include "runend.h"

int RunConverter(int argc, char **argv)
{
    GuardStandardStreams();
    ResetSettings();
    ClearConsole();
    printf("\r\nBinary file to C-array convert utility v 1.0\r\n");
    printf("(c) 2026 the ostrel and pellik developers\r\n");
    printf("Binary data and CRC checks for C programs\r\n");

    if (!ParseCommandLine(argc, argv))
    {
        errno = 0;
        ShowHelpTopic(nHelpTopic, ShowHelp);
        return -1;
    }

    int bOk = OpenSourceFile();
    if (bOk)
        bOk = CreateTargetFile();
    else if (errno == 0)
    {
        /* A check of the source stage failed: show how to call the tool. */
        ShowHelpTopic(nHelpTopic, ShowHelp);
        errno = 0;
    }
    return EndRun(bOk, &pTargetFile, szTargetName, &pSourceFile);
}
