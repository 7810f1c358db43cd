/*
 * gentext.h: writing the generated C files both tools produce. Every line
 * ends with a single carriage return; each write is checked and a failing
 * one leaves the C library's error number set.
 */
#ifndef COMMON_GENTEXT_H
#define COMMON_GENTEXT_H

#include <cstddef>
#include <cstdio>

#include "compiler.h"

/* Formatted write to a generated file; 1 on success, 0 on a write error. */
int WriteText(FILE *pFile, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

/* Writes nLength bytes as they are; 1 on success, 0 on a write error. */
int WriteBytes(FILE *pFile, const void *pData, size_t nLength);

/* The comment open line (a slash, 79 asterisks) and close line (79
   asterisks, a slash). */
int WriteCommentOpen(FILE *pFile);
int WriteCommentClose(FILE *pFile);

/* Opens the first comment block: the file's name, the tool that made it
   ("ostrel" or "pellik"), the maker line and the contact line. */
int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName);

/* One part of a generated file: the console line that announces it and
   the writer that produces it. */
struct FilePart
{
    const char *szAnnounce;
    int (*pfnMake)();
};

/* Announces and writes the parts in order, stopping at the first failing
   writer, then flushes pFile and prints "Complete!" only when everything
   reached the file. 1 on success, 0 with the error number set. */
int WriteFileParts(FILE *pFile, const FilePart *pParts, size_t nParts);

/* The empty comment block that ends every generated file. */
int WriteEndOfFileText(FILE *pFile);

#endif
