/*
 * console.cpp: console clearing, help pages after a failure, own-check
 * failures.
 */
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "crc.h"
#include "platform.h"

// Clears the terminal, picks a help page and reports the program's own failed checks, managing
// errno so that later error reporting is not misled.
void ClearConsole()
{
    int nSavedErrno = errno;
    if (PLAT_ConsoleTakesEscapes())
    {
        fputs("\x1b[H\x1b[2J", stdout);
        // Sends the escapes out now instead of leaving them in the stdout buffer.
        fflush(stdout);
    }
    errno = nSavedErrno;
}

void ShowHelpPage(int nHelpTopic, void (*pfnShowGeneralHelp)())
{
    if (nHelpTopic == 1)
        CRC_ShowHelp();
    else
        pfnShowGeneralHelp();
    errno = 0;
}

int FailCheck(const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    vprintf(szFormat, args);
    va_end(args);
    errno = 0;
    return 0;
}
