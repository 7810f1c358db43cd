/*
 * rowtext.cpp: the text of the converter's array values: "0xHH, " for each
 * byte, a row at a time.
 */
#include "rowtext.h"

#include <cstring>

/* Every array value is written as the six characters "0xHH, ". Each entry
   has two more characters so that a value is copied with one 8-byte move,
   whose extra two the next value overwrites. */
enum { HEX_ITEM_SIZE = 8 };
struct HexItems
{
    char chText[256][HEX_ITEM_SIZE];
};

static constexpr HexItems MakeHexItems()
{
    HexItems items{};
    const char szDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++)
    {
        items.chText[i][0] = '0';
        items.chText[i][1] = 'x';
        items.chText[i][2] = szDigits[i >> 4];
        items.chText[i][3] = szDigits[i & 15];
        items.chText[i][4] = ',';
        items.chText[i][5] = ' ';
    }
    return items;
}

static constexpr HexItems g_HexItems = MakeHexItems();

size_t FormatRow(char *pText, const unsigned char *pData, uint32_t dwLength)
{
    if (dwLength == 0)
        return 0;
    char *pOut = pText;
    *pOut++ = '\r';
    *pOut++ = '\t';
    /* The last value gets its six characters alone: nothing is written past
       the row. */
    const unsigned char *pLast = pData + dwLength - 1;
    for (; pData != pLast; pOut += HEX_ITEM_TEXT)
        memcpy(pOut, g_HexItems.chText[*pData++], HEX_ITEM_SIZE);
    memcpy(pOut, g_HexItems.chText[*pLast], HEX_ITEM_TEXT);
    return (size_t)(pOut + HEX_ITEM_TEXT - pText);
}

const char *HexItemText(unsigned bValue)
{
    return g_HexItems.chText[bValue & 0xFF];
}
