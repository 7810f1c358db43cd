/*
 * gentext.h: writing the generated C files both tools produce. Every line
 * is made with a single carriage return at its end, unless the text says
 * otherwise (a header's lines end in a line feed, a flash file's in both),
 * and written with the line ends the -le setting asks for; each write is
 * checked and a failing one leaves the C library's error number set.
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

/* The line ends of generated text: a text's own (LINE_ENDS_OWN, which a
   -le setting replaces), a carriage return, a line feed, or both. */
enum { LINE_ENDS_OWN = 0, LINE_ENDS_CR = 1, LINE_ENDS_LF = 2, LINE_ENDS_CRLF = 3 };

/* The C the generated files are written in: the text as it has always
   been, or text that ISO C compilers take without a warning. */
enum { C_STYLE_CLASSIC = 0, C_STYLE_ISO = 1 };

/* The settings both tools' generated text follows, from their command
   lines: -le (LINE_ENDS_OWN when not given: every file keeps its own) and
   -cs. */
extern int nLineEnds;
extern int nCStyle;

/* Puts those settings back to their defaults. */
void ResetTextSettings();

/* Formatted write of text whose lines end in a carriage return (the C
   file's and the unit's); 1 on success, 0 on a write error. */
int WriteText(FILE *pFile, const char *szFormat, ...) OSTREL_PRINTF_FORMAT(2, 3);

/* Writes nLength bytes as they are; 1 on success, 0 on a write error. */
int WriteBytes(FILE *pFile, const void *pData, size_t nLength);

/* Writes the nLength bytes of text at pText, whose lines end as nOwn says
   (LINE_ENDS_CR, ...; LINE_ENDS_OWN for bytes that are no text, written
   as they are), with the line ends of the setting; 1 on success, 0 on a
   write error. */
int WriteLines(FILE *pFile, const char *pText, size_t nLength, int nOwn);

/* The same text with the setting's line ends, written into pOut, which
   needs room for 2 * nLength bytes; returns their number. A text with no
   lines (nOwn LINE_ENDS_OWN), or one whose ends the setting keeps, is
   copied as it is. */
size_t ConvertLines(const char *pText, size_t nLength, int nOwn, char *pOut);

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

/* Gives the buffer's text, whose lines end in a line feed (a header's),
   the line ends of the setting, in place; 0 (the text left as it was)
   when it would not fit. */
int SetBufferLineEnds(TextBuffer *pBuffer);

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
