/*
 * gentext.cpp: checked writes and the comment blocks of the generated files.
 */
#include "gentext/gentext.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/platform.h"

int nLineEnds;
int nCStyle;

void ResetTextSettings()
{
    nLineEnds = LINE_ENDS_OWN;
    nCStyle = C_STYLE_CLASSIC;
}

/* The line ends as they are written, by LINE_ENDS_CR, LINE_ENDS_LF and
   LINE_ENDS_CRLF. */
static const char *const g_szLineEndText[] = {"", "\r", "\n", "\r\n"};

/* 1 when text whose lines end as nOwn says is written as it is. */
static int KeepsLineEnds(int nOwn)
{
    return nOwn == LINE_ENDS_OWN || nLineEnds == LINE_ENDS_OWN || nLineEnds == nOwn;
}

size_t ConvertLines(const char *pText, size_t nLength, int nOwn, char *pOut)
{
    if (KeepsLineEnds(nOwn))
    {
        memcpy(pOut, pText, nLength);
        return nLength;
    }
    /* A line ends at its last byte (the line feed of CR LF), whose place
       the new end takes, with the carriage return before it in CR LF. The
       text between is copied a line at a time. */
    const char chLast = nOwn == (int)LINE_ENDS_CR ? '\r' : '\n';
    const char *szEnd = g_szLineEndText[nLineEnds];
    size_t nEnd = strlen(szEnd), nOut = 0;
    for (const char *p = pText, *pStop = pText + nLength; p < pStop;)
    {
        const char *pLast = (const char *)memchr(p, chLast, (size_t)(pStop - p));
        size_t nLine = (size_t)((pLast != nullptr ? pLast : pStop) - p);
        if (pLast != nullptr && nOwn == (int)LINE_ENDS_CRLF && nLine > 0 && pLast[-1] == '\r')
            nLine--;
        memcpy(pOut + nOut, p, nLine);
        nOut += nLine;
        if (pLast == nullptr)
            break;
        memcpy(pOut + nOut, szEnd, nEnd);
        nOut += nEnd;
        p = pLast + 1;
    }
    return nOut;
}

int WriteBytes(FILE *pFile, const void *pData, size_t nLength)
{
    return fwrite(pData, 1, nLength, pFile) == nLength;
}

/* Text is converted a piece at a time, each piece growing to twice its
   length at the most. */
enum { LINES_PIECE = 32768 };
static char g_chConverted[2 * LINES_PIECE];

int WriteLines(FILE *pFile, const char *pText, size_t nLength, int nOwn)
{
    if (KeepsLineEnds(nOwn))
        return WriteBytes(pFile, pText, nLength);
    for (size_t nDone = 0, nPiece = 0; nDone < nLength; nDone += nPiece)
    {
        nPiece = nLength - nDone < (size_t)LINES_PIECE ? nLength - nDone : (size_t)LINES_PIECE;
        /* A piece does not end between the two bytes of CR LF. */
        if (nDone + nPiece < nLength && pText[nDone + nPiece - 1] == '\r')
            nPiece--;
        if (!WriteBytes(pFile, g_chConverted, ConvertLines(pText + nDone, nPiece, nOwn, g_chConverted)))
            return 0;
    }
    return 1;
}

/* A formatted text is a few KiB at the most: fixed words and four names of
   255 characters, each grown to two by CommentText. */
static char g_chFormatted[8192];

int WriteText(FILE *pFile, const char *szFormat, ...)
{
    /* Its own line ends go straight to the file; others are made from the
       formatted text. */
    const int bKept = KeepsLineEnds(LINE_ENDS_CR);
    va_list args;
    va_start(args, szFormat);
    int nWritten = bKept ? vfprintf(pFile, szFormat, args)
                         : vsnprintf(g_chFormatted, sizeof(g_chFormatted), szFormat, args);
    va_end(args);
    if (bKept || nWritten < 0)
        return nWritten >= 0;
    if ((size_t)nWritten >= sizeof(g_chFormatted))
    {
        errno = EOVERFLOW;
        return 0;
    }
    return WriteLines(pFile, g_chFormatted, (size_t)nWritten, LINE_ENDS_CR);
}

size_t CommentText(const char *szText, char *szOut, size_t nSize)
{
    size_t nOut = 0;
    char chPrevious = '\0';
    for (const char *p = szText; *p != '\0' && nOut + 3 <= nSize; p++)
    {
        unsigned char ch = (unsigned char)*p;
        if ((ch == '/' && chPrevious == '*') || (ch == '*' && chPrevious == '/'))
            szOut[nOut++] = '\\';
        szOut[nOut++] = ch < 0x20 || ch == 0x7F ? '?' : (char)ch;
        chPrevious = (char)ch;
    }
    szOut[nOut] = '\0';
    return nOut;
}

int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName)
{
    char szSafeName[COMMENT_TEXT_SIZE];
    CommentText(szFileName, szSafeName, sizeof(szSafeName));
    return WriteText(pFile,
                     COMMENT_OPEN
                     "File: %s\r"
                     "Created by %s.exe utility\r"
                     "Maker: the ostrel and pellik developers\r"
                     "Contact: the issue tracker of the ostrel and pellik project\r",
                     szSafeName, szToolName);
}

int WriteEndOfFileText(FILE *pFile)
{
    return WriteText(pFile, COMMENT_OPEN COMMENT_CLOSE);
}

int IsIdentifierChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

/* A byte of a name in a declarator: an identifier byte, "$" or a byte of a
   UTF-8 character. */
static int IsNameByte(char ch)
{
    return IsIdentifierChar(ch) || ch == '$' || (unsigned char)ch >= 0x80;
}

/* The end of the literal or comment starting at pText, or pText when none
   starts there. */
static const char *SkipLiteral(const char *pText)
{
    if (pText[0] == '/' && pText[1] == '*')
    {
        const char *pClose = strstr(pText + 2, "*/");
        return pClose != nullptr ? pClose + 2 : pText + strlen(pText);
    }
    if (pText[0] == '/' && pText[1] == '/')
        return pText + strlen(pText);
    if (pText[0] != '"' && pText[0] != '\'')
        return pText;
    const char *p = pText + 1;
    while (*p != '\0' && *p != pText[0])
        p += p[0] == '\\' && p[1] != '\0' ? 2 : 1;
    return *p != '\0' ? p + 1 : p;
}

int DeclaresOneOf(const char *szText, const char *const *szNames, size_t nNames)
{
    const char *pName = nullptr;
    size_t nLength = 0;
    const char *p = szText;
    while (*p != '\0')
    {
        const char *pAfter = SkipLiteral(p);
        if (pAfter != p)
        {
            p = pAfter;
            continue;
        }
        if (!IsNameByte(*p))
        {
            p++;
            continue;
        }
        const char *pStart = p;
        while (IsNameByte(*p))
            p++;
        /* A run that starts with a digit is a number (0x1F, 8u). */
        if (!(*pStart >= '0' && *pStart <= '9'))
        {
            pName = pStart;
            nLength = (size_t)(p - pStart);
        }
    }
    for (size_t i = 0; pName != nullptr && i < nNames; i++)
        if (strlen(szNames[i]) == nLength && memcmp(szNames[i], pName, nLength) == 0)
            return 1;
    return 0;
}

size_t HeaderPrefix(const char *szHeaderName, char *szPrefix)
{
    const char *szFile = PLAT_FileNamePart(szHeaderName);
    const char *pExtension = strrchr(szFile, '.');
    size_t nLength = pExtension != nullptr ? (size_t)(pExtension - szFile) : strlen(szFile);
    if (nLength >= NAME_SIZE)
        nLength = NAME_SIZE - 1;
    size_t nOut = 0;
    if (nLength > 0 && szFile[0] >= '0' && szFile[0] <= '9')
        szPrefix[nOut++] = '_';
    for (size_t i = 0; i < nLength; i++)
    {
        char ch = szFile[i];
        if (!IsIdentifierChar(ch))
            ch = '_';
        szPrefix[nOut++] = ch >= 'a' && ch <= 'z' ? (char)(ch - 'a' + 'A') : ch;
    }
    szPrefix[nOut] = '\0';
    return nOut;
}

int AppendText(TextBuffer *pBuffer, const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    size_t nRoom = pBuffer->nSize - pBuffer->nLength;
    int nWritten = vsnprintf(pBuffer->pText + pBuffer->nLength, nRoom, szFormat, args);
    va_end(args);
    if (nWritten < 0 || (size_t)nWritten >= nRoom)
    {
        pBuffer->pText[pBuffer->nLength] = '\0';
        return 0;
    }
    pBuffer->nLength += (size_t)nWritten;
    return 1;
}

int SetBufferLineEnds(TextBuffer *pBuffer)
{
    if (KeepsLineEnds(LINE_ENDS_LF))
        return 1;
    /* Converted as a piece of a long text is, then put back. */
    if (pBuffer->nLength > LINES_PIECE)
        return 0;
    size_t nNewLength = ConvertLines(pBuffer->pText, pBuffer->nLength, LINE_ENDS_LF, g_chConverted);
    if (nNewLength >= pBuffer->nSize)
        return 0;
    memcpy(pBuffer->pText, g_chConverted, nNewLength);
    pBuffer->pText[nNewLength] = '\0';
    pBuffer->nLength = nNewLength;
    return 1;
}

int AppendHeaderStart(TextBuffer *pBuffer, const char *szHeaderName, const char *szFileName, const char *szToolName)
{
    char szSafeHeader[COMMENT_TEXT_SIZE], szSafeFile[COMMENT_TEXT_SIZE];
    CommentText(szHeaderName, szSafeHeader, sizeof(szSafeHeader));
    CommentText(szFileName, szSafeFile, sizeof(szSafeFile));
    return AppendText(pBuffer, "/*\n * %s: declares what %s defines; %s writes both. Do not edit.\n", szSafeHeader,
                      szSafeFile, szToolName);
}

int AppendGuardStart(TextBuffer *pBuffer, const char *szPrefix)
{
    return AppendText(pBuffer, " */\n#ifndef OSTREL_%s_H\n#define OSTREL_%s_H\n\n", szPrefix, szPrefix);
}

int AppendDeclarationsStart(TextBuffer *pBuffer)
{
    return AppendText(pBuffer, "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
}

int AppendHeaderEnd(TextBuffer *pBuffer)
{
    return AppendText(pBuffer, "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
}

int HeaderDefines(const TextBuffer *pText, const char *szName)
{
    static const char szDefine[] = "#define ";
    const size_t nDefine = sizeof(szDefine) - 1, nName = strlen(szName);
    const char *pEnd = pText->pText + pText->nLength;
    for (const char *pLine = pText->pText; pLine < pEnd;)
    {
        const char *pLineEnd = (const char *)memchr(pLine, '\n', (size_t)(pEnd - pLine));
        if (pLineEnd == nullptr)
            pLineEnd = pEnd;
        if ((size_t)(pLineEnd - pLine) > nDefine && memcmp(pLine, szDefine, nDefine) == 0)
        {
            /* The macro's name: up to the blank before its value. */
            const char *pMacro = pLine + nDefine, *pMacroEnd = pMacro;
            while (pMacroEnd < pLineEnd && *pMacroEnd != ' ')
                pMacroEnd++;
            if ((size_t)(pMacroEnd - pMacro) == nName && memcmp(pMacro, szName, nName) == 0)
                return 1;
        }
        pLine = pLineEnd + 1;
    }
    return 0;
}
