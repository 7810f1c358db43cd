/*
 * cmdline.cpp: number reading and the key/value parse loop shared by both
 * tools.
 */
#include "cmdline.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads numbers and key/value arguments, printing refusals on standard output. ReadKeyValues
// alternates between finding a key in the table and delivering its value, by copy or through a
// handler. The value checks share the handlers' convention of 1 to go on and 0 to stop, and leave
// their output untouched on refusal. ReadNumber is silent, so ReadItemsInRow words the message for
// it.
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

    // Text with no digits, such as "-" or a lone blank, stops at its first character and is
    // refused here; the empty text passes as 0. Unlike the range refusals, this one leaves errno
    // as it was.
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
                printf("Program error: Unknown command key! %s\r\n", szArg);
                return 0;
            }
            continue;
        }

        const CommandKey *pKey = &pKeys[nWaiting];
        // Cleared before the value is handled, so the next argument is read as a key again. After
        // the loop, a value other than -1 means the last key had no value.
        nWaiting = -1;
        if (strlen(szArg) >= NAME_SIZE)
        {
            printf("Program error: argument for key %s very big!\r\n", pKey->szKey);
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

int ReadItemsInRow(const char *szValue, uint32_t dwInvalidAbove, uint32_t *pdwItemsInRow)
{
    uint32_t dwValue = 0;
    // ReadNumber must come first: dwValue is meaningful only once it has succeeded.
    if (!ReadNumber(szValue, &dwValue) || dwValue == 0 || dwValue > dwInvalidAbove)
    {
        printf("Program error: argument for key -a (items in row) is invalid! %s\r\n", szValue);
        return 0;
    }
    if (dwValue >= 256)
    {
        printf("Program error: argument for key -a (items in row) is very big! %s\r\n", szValue);
        return 0;
    }
    *pdwItemsInRow = dwValue;
    return 1;
}

int ReadCrcType(const char *szValue, const CRC_Model **ppModel)
{
    int nIndex = CRC_FindModel(szValue);
    // Index 0 counts as not found, so *ppModel can only point past the catalogue's first entry.
    if (nIndex == 0)
    {
        printf("Program error: Unknown CRC type for key -ct (CRC type)! %s\r\n", szValue);
        return 0;
    }
    *ppModel = &g_CRC_Models[nIndex];
    return 1;
}

int ReadQualifiers(const char *szValue, const char *szKey, char *szQualifiers)
{
    // The whole text is checked before the copy, so a refused value leaves the previous qualifiers
    // in place.
    for (const char *p = szValue; *p != '\0'; p++)
        if ((unsigned char)*p < 0x20 || (unsigned char)*p == 0x7F)
        {
            printf("Program error: argument for key %s is invalid! %s\r\n", szKey, szValue);
            return 0;
        }
    CopyName(szQualifiers, szValue);
    return 1;
}

const char *QualifiersGap(const char *szQualifiers)
{
    return szQualifiers[0] != '\0' ? " " : "";
}
