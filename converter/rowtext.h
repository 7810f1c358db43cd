/*
 * rowtext.h: the text of the converter's array values. Every value is
 * written as the six characters "0xHH, " (upper-case digits).
 */
#ifndef CONVERTER_ROWTEXT_H
#define CONVERTER_ROWTEXT_H

#include <cstddef>
#include <cstdint>

enum { HEX_ITEM_TEXT = 6 };

/* Formats one row of the data area: "\r\t", then "0xHH, " for each of the
   dwLength values. pText needs room for 2 + HEX_ITEM_TEXT * dwLength
   characters; returns the number written (0 for no values). */
size_t FormatRow(char *pText, const unsigned char *pData, uint32_t dwLength);

/* The HEX_ITEM_TEXT characters of one value (not NUL-terminated). */
const char *HexItemText(unsigned bValue);

#endif
