/*
 * gentext.h: writing the generated C files both tools produce. Every line
 * ends with a single carriage return; each write is checked and a failing
 * one leaves the C library's error number set.
 */
#ifndef COMMON_GENTEXT_H
#define COMMON_GENTEXT_H

#include <cstddef>
#include <cstdio>

/* Formatted write to a generated file; 1 on success, 0 on a write error. */
int WriteText(FILE *pFile, const char *szFormat, ...) __attribute__((format(printf, 2, 3)));

/* Writes nLength bytes as they are; 1 on success, 0 on a write error. */
int WriteBytes(FILE *pFile, const void *pData, size_t nLength);

/* The comment open line (a slash, 79 asterisks) and close line (79
   asterisks, a slash). */
int WriteCommentOpen(FILE *pFile);
int WriteCommentClose(FILE *pFile);

/* Opens the first comment block: the file's name, the tool that made it
   ("ostrel" or "pellik"), the maker line and the contact line. */
int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName);

/* The empty comment block that ends every generated file. */
int WriteEndOfFileText(FILE *pFile);

#endif
