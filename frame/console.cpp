/*
 * console.cpp: the console mode and everything printed through it; help
 * pages after a failure; own-check failures.
 */
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "crc.h"
#include "platform.h"

static int g_nConsoleMode;
static const char *g_szConsoleTool = "";
static const char *g_szConsoleFile;
static int g_bHelpRequested;

/* A quiet message is formatted here before it is written: the longest is
   a refused key, an argument as long as the system lets a command line
   hold. */
static char g_chMessage[1 << 18];

void SetConsole(int nMode, const char *szTool)
{
    g_nConsoleMode = nMode;
    g_szConsoleTool = szTool;
    g_szConsoleFile = nullptr;
    g_bHelpRequested = 0;
}

int ConsoleIsQuiet()
{
    return g_nConsoleMode == CONSOLE_QUIET;
}

void SetConsoleFile(const char *szName)
{
    g_szConsoleFile = szName;
}

void ConsoleText(const char *szFormat, ...)
{
    if (ConsoleIsQuiet())
        return;
    va_list args;
    va_start(args, szFormat);
    vprintf(szFormat, args);
    va_end(args);
}

/* Writes szText on standard error with its control characters as "?". */
static void PutErrorText(const char *szText)
{
    for (const char *p = szText; *p != '\0'; p++)
    {
        unsigned char ch = (unsigned char)*p;
        fputc(ch < 0x20 || ch == 0x7F ? '?' : ch, stderr);
    }
}

/* The quiet line of a message: the tool, the file (when there is one) and
   the message stripped of its console frame. */
static void PutQuietLine(char *szMessage)
{
    char *pStart = szMessage;
    while (*pStart != '\0' && strchr("\r\n -", *pStart) != nullptr)
        pStart++;
    size_t nLength = strlen(pStart);
    while (nLength > 0 && (pStart[nLength - 1] == '\r' || pStart[nLength - 1] == '\n'))
        pStart[--nLength] = '\0';
    PutErrorText(g_szConsoleTool);
    fputs(": ", stderr);
    if (g_szConsoleFile != nullptr && g_szConsoleFile[0] != '\0')
    {
        PutErrorText(g_szConsoleFile);
        fputs(": ", stderr);
    }
    PutErrorText(pStart);
    fputc('\n', stderr);
}

/* A message in either mode. */
static void PutMessage(const char *szFormat, va_list args) OSTREL_PRINTF_FORMAT(1, 0);
static void PutMessage(const char *szFormat, va_list args)
{
    if (ConsoleIsQuiet())
    {
        vsnprintf(g_chMessage, sizeof(g_chMessage), szFormat, args);
        PutQuietLine(g_chMessage);
    }
    else
        vprintf(szFormat, args);
}

void ConsoleError(const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    PutMessage(szFormat, args);
    va_end(args);
}

void ReportSystemError(int nError)
{
    if (ConsoleIsQuiet())
    {
        snprintf(g_chMessage, sizeof(g_chMessage), "System error %d: %s", nError, strerror(nError));
        PutQuietLine(g_chMessage);
        return;
    }
    char szReport[64];
    snprintf(szReport, sizeof(szReport), "\r\nSystem error %d", nError);
    errno = nError;
    perror(szReport);
}

void ClearConsole()
{
    int nSavedErrno = errno;
    if (!ConsoleIsQuiet() && PLAT_EnableConsoleEscapes())
    {
        fputs("\x1b[H\x1b[2J", stdout);
        fflush(stdout);
    }
    errno = nSavedErrno;
}

void NoteHelpRequest()
{
    g_bHelpRequested = 1;
}

void ShowHelpPage(int nHelpTopic, void (*pfnShowGeneralHelp)())
{
    if (ConsoleIsQuiet() && !g_bHelpRequested)
    {
        errno = 0;
        return;
    }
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
    PutMessage(szFormat, args);
    va_end(args);
    errno = 0;
    return 0;
}
