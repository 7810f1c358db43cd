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

/* The comment open line (a slash, 79 asterisks) and close line (79
   asterisks, a slash), for use inside format strings. */
#define COMMENT_OPEN "/*******************************************************************************\r"
#define COMMENT_CLOSE "*******************************************************************************/\r"

/* Formatted write to a generated file; 1 on success, 0 on a write error. */
int WriteText(FILE *pFile, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

/* Writes nLength bytes as they are; 1 on success, 0 on a write error. */
int WriteBytes(FILE *pFile, const void *pData, size_t nLength);

/* A name or text made safe to stand inside a generated comment: "*" + "/"
   becomes "*\/", "/" + "*" becomes "/\*" and each control character "?",
   so that no name can end the comment, open a nested one or break the
   line. The result lives in one buffer, valid until the next call: use it
   in one write. */
const char *CommentText(const char *szText);

/* Opens the first comment block: the file's name, the tool that made it
   ("ostrel" or "pellik"), the maker line and the contact line. */
int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName);

/* The empty comment block that ends every generated file. */
int WriteEndOfFileText(FILE *pFile);

#endif
