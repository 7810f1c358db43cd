/*
 * cmdline_windows.cpp: the Windows command line as the tools' arguments:
 * the UTF-16 command line split by the runtime's rules and converted to
 * UTF-8.
 */
#include "platform/platform.h"
#include "platform/system_windows.h"

#include <cstdint>
#include <cwchar>

enum
{
    COMMAND_LINE_UNITS = 32768, /* the longest command line Windows passes */
    MAX_ARGUMENTS = COMMAND_LINE_UNITS / 2 + 1,
};

/* Appends code point dwCode to the UTF-8 text at *ppOut. */
static void PutUtf8(uint32_t dwCode, char **ppOut)
{
    char *pOut = *ppOut;
    if (dwCode < 0x80)
        *pOut++ = (char)dwCode;
    else if (dwCode < 0x800)
    {
        *pOut++ = (char)(0xC0 | (dwCode >> 6));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    else if (dwCode < 0x10000)
    {
        *pOut++ = (char)(0xE0 | (dwCode >> 12));
        *pOut++ = (char)(0x80 | ((dwCode >> 6) & 0x3F));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    else
    {
        *pOut++ = (char)(0xF0 | (dwCode >> 18));
        *pOut++ = (char)(0x80 | ((dwCode >> 12) & 0x3F));
        *pOut++ = (char)(0x80 | ((dwCode >> 6) & 0x3F));
        *pOut++ = (char)(0x80 | (dwCode & 0x3F));
    }
    *ppOut = pOut;
}

/* Appends the UTF-16 unit at *ppIn, with its low surrogate when it is a
   high one, as UTF-8; a surrogate without its partner becomes U+FFFD. */
static void PutUnit(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    uint32_t dwUnit = (uint32_t)*pIn++;
    if (dwUnit >= 0xD800 && dwUnit <= 0xDBFF && *pIn >= 0xDC00 && *pIn <= 0xDFFF)
        dwUnit = 0x10000 + ((dwUnit - 0xD800) << 10) + ((uint32_t)*pIn++ - 0xDC00);
    else if (dwUnit >= 0xD800 && dwUnit <= 0xDFFF)
        dwUnit = 0xFFFD;
    PutUtf8(dwUnit, ppOut);
    *ppIn = pIn;
}

static int IsBlank(wchar_t wch)
{
    return wch == L' ' || wch == L'\t';
}

/* Copies one argument from *ppIn to *ppOut by the runtime's rules: blanks
   end it outside double quotes; 2n backslashes and a quote give n
   backslashes and open or close a quoted part, 2n + 1 give n and a literal
   quote; two quotes inside a quoted part give one; other backslashes stay. */
static void CopyArgument(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    int bQuoted = 0;
    while (*pIn != L'\0' && (bQuoted || !IsBlank(*pIn)))
    {
        size_t nBackslashes = 0;
        while (pIn[nBackslashes] == L'\\')
            nBackslashes++;
        if (pIn[nBackslashes] != L'"')
        {
            for (; nBackslashes > 0; nBackslashes--)
                PutUnit(&pIn, ppOut);
            if (*pIn != L'\0' && (bQuoted || !IsBlank(*pIn)))
                PutUnit(&pIn, ppOut);
            continue;
        }
        pIn += nBackslashes;
        for (size_t i = 0; i < nBackslashes / 2; i++)
            *(*ppOut)++ = '\\';
        if (nBackslashes % 2 == 1)
            *(*ppOut)++ = '"';
        else if (bQuoted && pIn[1] == L'"')
        {
            *(*ppOut)++ = '"';
            pIn++;
        }
        else
            bQuoted = !bQuoted;
        pIn++;
    }
    *(*ppOut)++ = '\0';
    *ppIn = pIn;
}

/* Copies the program name, which has no escapes: up to the closing quote
   when it starts with one, else up to the first blank. */
static void CopyProgramName(const wchar_t **ppIn, char **ppOut)
{
    const wchar_t *pIn = *ppIn;
    int bQuoted = *pIn == L'"';
    if (bQuoted)
        pIn++;
    while (*pIn != L'\0' && (bQuoted ? *pIn != L'"' : !IsBlank(*pIn)))
        PutUnit(&pIn, ppOut);
    if (bQuoted && *pIn == L'"')
        pIn++;
    *(*ppOut)++ = '\0';
    *ppIn = pIn;
}

void PLAT_ProgramArguments(int *pArgc, char ***pArgv)
{
    /* Each UTF-16 unit becomes at most three bytes, each argument ends in a NUL. */
    static char chArgumentText[3 * COMMAND_LINE_UNITS + MAX_ARGUMENTS];
    static char *pszArguments[MAX_ARGUMENTS + 1];
    const wchar_t *pIn = GetCommandLineW();
    if (pIn == nullptr || wcslen(pIn) >= COMMAND_LINE_UNITS)
        return;
    char *pOut = chArgumentText;
    int nArgs = 0;
    pszArguments[nArgs++] = pOut;
    CopyProgramName(&pIn, &pOut);
    for (;;)
    {
        while (IsBlank(*pIn))
            pIn++;
        if (*pIn == L'\0' || nArgs == MAX_ARGUMENTS)
            break;
        pszArguments[nArgs++] = pOut;
        CopyArgument(&pIn, &pOut);
    }
    pszArguments[nArgs] = nullptr;
    *pArgc = nArgs;
    *pArgv = pszArguments;
}
