/*
 * cmdline.cpp: number reading and the key/value parse loop shared by both
 * tools.
 */
#include "cmdline/cmdline.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "gentext/gentext.h"

int ReadNumber(const char *szText, uint32_t *pdwValue)
{
    const char *pText = szText;
    while (isspace((unsigned char)*pText))
        pText++;
    bool bNegative = *pText == '-';

    char *pEnd = nullptr;
    int nSavedErrno = errno;
    errno = 0;
    unsigned long long qwValue = strtoull(szText, &pEnd, 0);
    bool bRange = errno == ERANGE;
    errno = nSavedErrno;

    if (*pEnd != '\0')
        return 0;
    if (bRange)
    {
        errno = ERANGE;
        return 0;
    }
    /* strtoull has already negated a signed value modulo 2^64; undo that to
       check the magnitude against 32 bits, then negate modulo 2^32. */
    unsigned long long qwMagnitude = bNegative ? 0ull - qwValue : qwValue;
    if (qwMagnitude > 0xFFFFFFFFull)
    {
        errno = ERANGE;
        return 0;
    }
    *pdwValue = bNegative ? (uint32_t)(0u - (uint32_t)qwMagnitude) : (uint32_t)qwMagnitude;
    return 1;
}

int ReadKeyValues(int argc, char **argv, const CommandKey *pKeys, int nKeys, int *pnWaitingKey)
{
    int nWaiting = -1;
    for (int nArg = 1; nArg < argc; nArg++)
    {
        const char *szArg = argv[nArg];
        if (nWaiting < 0)
        {
            for (int i = 0; i < nKeys && nWaiting < 0; i++)
                if (strcmp(pKeys[i].szKey, szArg) == 0)
                    nWaiting = i;
            if (nWaiting < 0)
            {
                ConsoleError("Program error: Unknown command key! %s\r\n", szArg);
                return 0;
            }
            continue;
        }

        const CommandKey *pKey = &pKeys[nWaiting];
        nWaiting = -1;
        if (strlen(szArg) >= NAME_SIZE)
        {
            ConsoleError("Program error: argument for key %s very big!\r\n", pKey->szKey);
            return 0;
        }
        if (pKey->szName != nullptr)
            CopyName(pKey->szName, szArg);
        else if (!pKey->pfnHandleValue(szArg))
            return 0;
    }
    *pnWaitingKey = nWaiting;
    return 1;
}

void CopyName(char *szName, const char *szValue)
{
    snprintf(szName, NAME_SIZE, "%s", szValue);
}

int RefuseValue(const char *szKey, const char *szValue)
{
    ConsoleError("Program error: argument for key %s is invalid! %s\r\n", szKey, szValue);
    return 0;
}

int ReadName(const char *szValue, const char *szKey, char *szName)
{
    if (szValue[0] == '\0')
        return RefuseValue(szKey, szValue);
    CopyName(szName, szValue);
    return 1;
}

int ReadChoice(const char *szValue, const char *const *szWords, const char *szKey, int *pnChoice)
{
    for (int i = 0; szWords[i] != nullptr; i++)
        if (strcmp(szValue, szWords[i]) == 0)
        {
            *pnChoice = i;
            return 1;
        }
    return RefuseValue(szKey, szValue);
}

int ReadItemsInRow(const char *szValue, uint32_t dwInvalidAbove, uint32_t *pdwItemsInRow)
{
    uint32_t dwValue = 0;
    if (!ReadNumber(szValue, &dwValue) || dwValue == 0 || dwValue > dwInvalidAbove)
        return RefuseValue("-a (items in row)", szValue);
    if (dwValue >= 256)
    {
        ConsoleError("Program error: argument for key -a (items in row) is very big! %s\r\n", szValue);
        return 0;
    }
    *pdwItemsInRow = dwValue;
    return 1;
}

int ReadCrcType(const char *szValue, const CRC_Model **ppModel)
{
    if (!CRC_FindModel(szValue, ppModel))
    {
        ConsoleError("Program error: Unknown CRC type for key -ct (CRC type)! %s\r\n", szValue);
        return 0;
    }
    return 1;
}

int ReadQualifiers(const char *szValue, const char *szKey, char *szQualifiers)
{
    for (const char *p = szValue; *p != '\0'; p++)
        if ((unsigned char)*p < 0x20 || (unsigned char)*p == 0x7F)
            return RefuseValue(szKey, szValue);
    CopyName(szQualifiers, szValue);
    return 1;
}

const char *QualifiersGap(const char *szQualifiers)
{
    return szQualifiers[0] != '\0' ? " " : "";
}

int ScanConsoleMode(int argc, char **argv)
{
    int nMode = CONSOLE_FULL;
    for (int nArg = 1; nArg + 1 < argc; nArg += 2)
        if (strcmp(argv[nArg], "-cm") == 0)
        {
            if (strcmp(argv[nArg + 1], "full") == 0)
                nMode = CONSOLE_FULL;
            else if (strcmp(argv[nArg + 1], "quiet") == 0)
                nMode = CONSOLE_QUIET;
        }
    return nMode;
}

int HandleConsoleMode(const char *szValue)
{
    if (strcmp(szValue, "full") == 0 || strcmp(szValue, "quiet") == 0)
        return 1;
    return RefuseValue("-cm (console mode)", szValue);
}

int HandleLineEnds(const char *szValue)
{
    static const char *const szEnds[] = {"cr", "lf", "crlf", nullptr};
    int nChoice = 0;
    if (!ReadChoice(szValue, szEnds, "-le (line ends)", &nChoice))
        return 0;
    nLineEnds = LINE_ENDS_CR + nChoice;
    return 1;
}

int HandleCStyle(const char *szValue)
{
    static const char *const szStyles[] = {"classic", "iso", nullptr};
    return ReadChoice(szValue, szStyles, "-cs (C style)", &nCStyle);
}

int MissingValue(const char *szKey)
{
    if (ConsoleIsQuiet())
        ConsoleError("Program error: Missing value for key %s!\r\n", szKey);
    return 0;
}

int ReadHeaderName(const char *szValue, char *szHeaderName)
{
    char szPrefix[HEADER_PREFIX_SIZE];
    if (szValue[0] != '\0' && HeaderPrefix(szValue, szPrefix) == 0)
        return RefuseValue("-hn (header name)", szValue);
    CopyName(szHeaderName, szValue);
    return 1;
}
