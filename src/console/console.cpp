/*
 * console.cpp: the console mode and everything printed through it; whether
 * a help page is shown; own-check failures.
 */
#include "console/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

static int g_nConsoleMode;
static const char *g_szConsoleTool = "";
static int g_bHelpRequested;

/* A quiet message is formatted here before it is written: the longest is
   a refused key, an argument as long as the system lets a command line
   hold. */
static char g_chMessage[1 << 18];

void SetConsole(int nMode, const char *szTool)
{
    g_nConsoleMode = nMode;
    g_szConsoleTool = szTool;
    g_bHelpRequested = 0;
}

int ConsoleIsQuiet()
{
    return g_nConsoleMode == CONSOLE_QUIET;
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

/* The length of the valid UTF-8 sequence that starts at p (1 to 4), or 0
   where none does: a stray continuation byte, a lead byte without its
   continuation bytes, an overlong form, a surrogate or a value above
   U+10FFFF. The code point goes to *pdwCode. */
static size_t Utf8Sequence(const unsigned char *p, uint32_t *pdwCode)
{
    /* Per lead byte: the continuation bytes and the range of the first. */
    size_t nMore = 0;
    unsigned char bLow = 0x80, bHigh = 0xBF;
    if (p[0] < 0x80)
    {
        *pdwCode = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        nMore = 1;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
    {
        nMore = 2;
        bLow = p[0] == 0xE0 ? 0xA0 : 0x80; /* E0 80..9F: overlong */
        bHigh = p[0] == 0xED ? 0x9F : 0xBF; /* ED A0..BF: surrogates */
    }
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
    {
        nMore = 3;
        bLow = p[0] == 0xF0 ? 0x90 : 0x80;  /* F0 80..8F: overlong */
        bHigh = p[0] == 0xF4 ? 0x8F : 0xBF; /* F4 90..: above U+10FFFF */
    }
    else
        return 0;
    uint32_t dwCode = p[0] & (0x3Fu >> nMore);
    for (size_t i = 1; i <= nMore; i++)
    {
        if (p[i] < (i == 1 ? bLow : 0x80) || p[i] > (i == 1 ? bHigh : 0xBF))
            return 0;
        dwCode = dwCode << 6 | (p[i] & 0x3Fu);
    }
    *pdwCode = dwCode;
    return nMore + 1;
}

/* Writes szText on standard error so that no byte of it can steer a
   terminal: read as UTF-8, each byte that is no part of a valid sequence
   and each control character (C0, DEL, C1) is written as one "?"; every
   other character passes as it is. */
static void PutErrorText(const char *szText)
{
    const unsigned char *p = (const unsigned char *)szText;
    while (*p != '\0')
    {
        uint32_t dwCode = 0;
        size_t nLength = Utf8Sequence(p, &dwCode);
        if (nLength == 0 || dwCode < 0x20 || (dwCode >= 0x7F && dwCode <= 0x9F))
            fputc('?', stderr);
        else
            fwrite(p, 1, nLength, stderr);
        p += nLength == 0 ? 1 : nLength;
    }
}

/* The quiet line of a message: the tool, the file szFile (when there is
   one) and the message stripped of its console frame. */
static void PutQuietLine(const char *szFile, char *szMessage)
{
    char *pStart = szMessage;
    while (*pStart != '\0' && strchr("\r\n -", *pStart) != nullptr)
        pStart++;
    size_t nLength = strlen(pStart);
    while (nLength > 0 && (pStart[nLength - 1] == '\r' || pStart[nLength - 1] == '\n'))
        pStart[--nLength] = '\0';
    PutErrorText(g_szConsoleTool);
    fputs(": ", stderr);
    if (szFile != nullptr && szFile[0] != '\0')
    {
        PutErrorText(szFile);
        fputs(": ", stderr);
    }
    PutErrorText(pStart);
    fputc('\n', stderr);
}

/* A message in either mode, concerning the file szFile (or none). */
static void PutMessage(const char *szFile, const char *szFormat, va_list args) OSTREL_PRINTF_FORMAT(2, 0);
static void PutMessage(const char *szFile, const char *szFormat, va_list args)
{
    if (ConsoleIsQuiet())
    {
        vsnprintf(g_chMessage, sizeof(g_chMessage), szFormat, args);
        PutQuietLine(szFile, g_chMessage);
    }
    else
        vprintf(szFormat, args);
}

void ConsoleError(const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    PutMessage(nullptr, szFormat, args);
    va_end(args);
}

void ConsoleWarning(const char *szFormat, ...)
{
    if (!ConsoleIsQuiet())
        return;
    va_list args;
    va_start(args, szFormat);
    vsnprintf(g_chMessage, sizeof(g_chMessage), szFormat, args);
    va_end(args);
    PutErrorText(g_szConsoleTool);
    fputs(": warning: ", stderr);
    PutErrorText(g_chMessage);
    fputc('\n', stderr);
}

void ReportSystemError(const char *szFile, int nError)
{
    if (ConsoleIsQuiet())
    {
        snprintf(g_chMessage, sizeof(g_chMessage), "System error %d: %s", nError, strerror(nError));
        PutQuietLine(szFile, g_chMessage);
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

int ConsoleShowsHelp()
{
    return !ConsoleIsQuiet() || g_bHelpRequested;
}

int FailCheck(const char *szFile, const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    PutMessage(szFile, szFormat, args);
    va_end(args);
    errno = 0;
    return 0;
}
