/*
 * rowtext.h: the text of the converter's data area. In the list form every
 * value is written as the six characters "0xHH, " (upper-case digits),
 * every row starts with "\r\t". In the string form a row is one string
 * literal, "\r\t\"", each value as the four characters "\xHH", then the
 * closing "\"".
 */
#ifndef CONVERTER_ROWTEXT_H
#define CONVERTER_ROWTEXT_H

#include <cstddef>
#include <cstdint>

namespace ostrel
{

enum
{
    HEX_ITEM_TEXT = 6, /* "0xHH, " */
    ROW_START_TEXT = 2, /* "\r\t" before each row */
    STRING_ITEM_TEXT = 4, /* "\xHH" */
    STRING_ROW_TEXT = 4   /* "\r\t\"" before a string row and "\"" after it */
};

/* Formats one row of the data area: "\r\t", then "0xHH, " for each of the
   dwLength values. pText needs room for ROW_START_TEXT + HEX_ITEM_TEXT *
   dwLength characters; returns the number written (0 for no values).
   Nothing is written past the row. */
size_t FormatRow(char *pText, const unsigned char *pData, uint32_t dwLength);

/* Formats the dwBytes values at pData as rows of dwRowBytes values (the last
   row takes what is left) and returns the number of characters written. */
size_t FormatRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes);

/* The string form's FormatRow and FormatRows: "\r\t\"", "\xHH" for each
   value, "\"". A row needs room for STRING_ROW_TEXT + STRING_ITEM_TEXT *
   dwLength characters; nothing is written past it. */
size_t FormatStringRow(char *pText, const unsigned char *pData, uint32_t dwLength);
size_t FormatStringRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes);

/* The formatters' paths, slowest first; they write the same text. The
   flash files' records (flashrecords.h) take the same paths, under the
   same limit. */
enum
{
    FORMAT_PATH_TABLE,  /* one table move per value: every processor */
    FORMAT_PATH_SSSE3,  /* sixteen values per step with byte shuffles */
    FORMAT_PATH_COUNT
};

/* 1 when the running processor has what the path needs. */
int CpuHasFormatPath(int nPath);

/* Test and benchmark hook: the formatters take no path above nPath from now
   on (FORMAT_PATH_COUNT, the default, lifts the limit). */
void LimitFormatPath(int nPath);

/* The path the formatters take now: the fastest the processor has, within
   the limit. */
int ActiveFormatPath();

}  // namespace ostrel

#endif
