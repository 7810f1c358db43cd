/*
 * gentext.cpp: checked writes and the comment blocks of the generated files.
 */
#include "gentext.h"

#include <cstdarg>

#include "runend.h"

static const char g_szCommentOpen[] =
    "/*******************************************************************************\r";
static const char g_szCommentClose[] =
    "*******************************************************************************/\r";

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

int WriteCommentOpen(FILE *pFile)
{
    return WriteBytes(pFile, g_szCommentOpen, sizeof(g_szCommentOpen) - 1);
}

int WriteCommentClose(FILE *pFile)
{
    return WriteBytes(pFile, g_szCommentClose, sizeof(g_szCommentClose) - 1);
}

int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName)
{
    return WriteCommentOpen(pFile) && WriteText(pFile, "File: %s\r", szFileName) &&
           WriteText(pFile, "Created by %s.exe utility\r", szToolName) &&
           WriteText(pFile, "Maker: the ostrel and pellik developers\r") &&
           WriteText(pFile, "Contact: the issue tracker of the ostrel and pellik project\r");
}

int WriteEndOfFileText(FILE *pFile)
{
    return WriteCommentOpen(pFile) && WriteCommentClose(pFile);
}

int WriteFileParts(FILE *pFile, const FilePart *pParts, size_t nParts)
{
    for (size_t i = 0; i < nParts; i++)
    {
        printf("%s", pParts[i].szAnnounce);
        if (!pParts[i].pfnMake())
            return 0;
    }
    if (!FinishOutputFile(pFile))
        return 0;
    printf("\r\nComplete!\r\n");
    return 1;
}
