/*
 * gentext.cpp: checked writes and the comment blocks of the generated files.
 */
#include "gentext.h"

#include <cstdarg>

#include "cmdline.h"

// Writes generated text and reduces each stdio result to 1 or 0. WriteFileBlockStart leaves its
// comment block open, so the caller can add lines before closing it.
int WriteText(FILE *pFile, const char *szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    int nWritten = vfprintf(pFile, szFormat, args);
    va_end(args);
    return nWritten >= 0;
}

int WriteBytes(FILE *pFile, const void *pData, size_t nLength)
{
    return fwrite(pData, 1, nLength, pFile) == nLength;
}

const char *CommentText(const char *szText)
{
    /* A name holds at most NAME_SIZE - 1 characters; each grows to two at
       the most. */
    static char szOut[2 * NAME_SIZE];
    size_t nOut = 0;
    char chPrevious = '\0';
    // Room is kept for an escape, the character and the final null, so an overlong text is cut
    // without splitting an escaped pair.
    for (const char *p = szText; *p != '\0' && nOut + 3 <= sizeof(szOut); p++)
    {
        unsigned char ch = (unsigned char)*p;
        if ((ch == '/' && chPrevious == '*') || (ch == '*' && chPrevious == '/'))
            szOut[nOut++] = '\\';
        szOut[nOut++] = ch < 0x20 || ch == 0x7F ? '?' : (char)ch;
        chPrevious = (char)ch;
    }
    szOut[nOut] = '\0';
    return szOut;
}

int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName)
{
    return WriteText(pFile,
                     COMMENT_OPEN
                     "File: %s\r"
                     "Created by %s.exe utility\r"
                     "Maker: the ostrel and pellik developers\r"
                     "Contact: the issue tracker of the ostrel and pellik project\r",
                     CommentText(szFileName), szToolName);
}

int WriteEndOfFileText(FILE *pFile)
{
    return WriteText(pFile, COMMENT_OPEN COMMENT_CLOSE);
}
