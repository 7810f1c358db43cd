/*
 * gentext.h: writing the generated C files both tools produce. Every line
 * ends with a single carriage return; each write is checked and a failing
 * one leaves the C library's error number set.
 */
#ifndef GENTEXT_GENTEXT_H
#define GENTEXT_GENTEXT_H

#include <cstddef>
#include <cstdio>

#include "compiler/compiler.h"

/* Name settings hold at most 255 characters and the terminating NUL. */
enum { NAME_SIZE = 256 };

/* The comment open line (a slash, 79 asterisks) and close line (79
   asterisks, a slash), for use inside format strings. */
#define COMMENT_OPEN "/*******************************************************************************\r"
#define COMMENT_CLOSE "*******************************************************************************/\r"

/* Formatted write to a generated file; 1 on success, 0 on a write error. */
int WriteText(FILE *pFile, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

/* Writes nLength bytes as they are; 1 on success, 0 on a write error. */
int WriteBytes(FILE *pFile, const void *pData, size_t nLength);

/* Room for a name made safe for a comment: each character grows to two at
   the most. */
enum { COMMENT_TEXT_SIZE = 2 * NAME_SIZE };

/* A name or text made safe to stand inside a generated comment: "*" + "/"
   becomes "*\/", "/" + "*" becomes "/\*" and each control character "?",
   so that no name can end the comment, open a nested one or break the
   line. Written into szOut, nSize bytes (COMMENT_TEXT_SIZE for a name),
   cut where it would not fit; returns its length. */
size_t CommentText(const char *szText, char *szOut, size_t nSize);

/* A generated text built in memory before it is written (a header, which
   is compared with the file it would replace). */
struct TextBuffer
{
    char *pText;
    size_t nSize;
    size_t nLength;
};

/* Formatted append; 1 on success, 0 (the buffer left as it was) when the
   text does not fit. */
int AppendText(TextBuffer *pBuffer, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

/* The start of a generated header: the comment's first line, naming the
   header and the C file it goes with (both made safe for the comment) and
   the tool. The tool's own lines (" * ...\n") may follow, then
   AppendGuardStart. */
int AppendHeaderStart(TextBuffer *pBuffer, const char *szHeaderName, const char *szFileName, const char *szToolName);

/* The end of the header's comment and the open include guard
   OSTREL_<szPrefix>_H. */
int AppendGuardStart(TextBuffer *pBuffer, const char *szPrefix);

/* The opening and closing of the header's declarations: extern "C" for C++,
   and after the close the end of the include guard. */
int AppendDeclarationsStart(TextBuffer *pBuffer);
int AppendHeaderEnd(TextBuffer *pBuffer);

/* 1 when the header text defines the macro szName: a line "#define
   szName", followed by a blank or the line's end (the include guard and
   every value macro are such lines). A name the header declares must not
   be one of them, or the preprocessor would replace it. */
int HeaderDefines(const TextBuffer *pText, const char *szName);

/* 1 for the bytes a C identifier is made of: ASCII letters, digits, "_". */
int IsIdentifierChar(char ch);

/* 1 when the name the declarator text szText declares, as the generated
   code puts it after the type, is one of the nNames names szNames: its
   last C identifier, so that "__attribute__((unused)) lpData" declares
   "lpData". Identifiers are runs of identifier bytes (and "$" and the
   bytes of UTF-8 characters, which compilers take in names) that do not
   start with a digit; string and character literals and comments are
   skipped. 0 when the text holds no identifier. */
int DeclaresOneOf(const char *szText, const char *const *szNames, size_t nNames);

/* Room for a header prefix: a name setting's characters and a "_" before
   a leading digit. */
enum { HEADER_PREFIX_SIZE = 257 };

/* The prefix of a header's include guard and macro names: szHeaderName's
   file name without its folder (as the system separates folders) and its
   last extension, made a C
   identifier (every byte other than an ASCII letter, digit or "_" becomes
   "_", a leading digit gets a "_" before it) and in upper case, as CMake's
   string(MAKE_C_IDENTIFIER) and string(TOUPPER) make it: "out/fw-image.h"
   gives "FW_IMAGE". Returns its length, 0 when nothing is left (".h"). */
size_t HeaderPrefix(const char *szHeaderName, char *szPrefix);

/* Opens the first comment block: the file's name, the tool that made it
   ("ostrel" or "pellik"), the maker line and the contact line. */
int WriteFileBlockStart(FILE *pFile, const char *szFileName, const char *szToolName);

/* The empty comment block that ends every generated file. */
int WriteEndOfFileText(FILE *pFile);

#endif
