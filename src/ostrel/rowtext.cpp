/*
 * rowtext.cpp: the text of the converter's array values, a row at a time:
 * "0xHH, " for each byte in the list form, "\xHH" in the string form.
 */
#define OSTREL_WANT_SIMD
#include "compiler/compiler.h"
#include "ostrel/hexdigits.h"
#include "ostrel/rowtext.h"

#include <cstring>

namespace ostrel
{

/* Every array value is written as the six characters "0xHH, ". Each entry
   has two more characters so that a value is copied with one 8-byte move,
   whose extra two the next value overwrites. */
enum { HEX_ITEM_SIZE = 8 };
struct HexItems
{
    char chText[256][HEX_ITEM_SIZE];
};

/* The table of "0xHH, " and, with bRowStart, that of "\r\t0xHH, ": a
   row's start and its first value. */
static constexpr HexItems MakeHexItems(int bRowStart)
{
    HexItems items{};
    const char szDigits[] = "0123456789ABCDEF";
    const int nAt = bRowStart ? ROW_START_TEXT : 0;
    for (int i = 0; i < 256; i++)
    {
        items.chText[i][0] = '\r';
        items.chText[i][1] = '\t';
        items.chText[i][nAt + 0] = '0';
        items.chText[i][nAt + 1] = 'x';
        items.chText[i][nAt + 2] = szDigits[i >> 4];
        items.chText[i][nAt + 3] = szDigits[i & 15];
        items.chText[i][nAt + 4] = ',';
        items.chText[i][nAt + 5] = ' ';
    }
    return items;
}

static constexpr HexItems g_HexItems = MakeHexItems(0);
static constexpr HexItems g_RowStartItems = MakeHexItems(1);
static_assert(ROW_START_TEXT + HEX_ITEM_TEXT == HEX_ITEM_SIZE, "a row start and a value fill one move");

/* The table path: one move per value. The last value gets its six
   characters alone, so nothing is written past the row. */
static char *FormatByTable(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    const unsigned char *pLast = pData + dwLength - 1;
    for (; pData != pLast; pOut += HEX_ITEM_TEXT)
        memcpy(pOut, g_HexItems.chText[*pData++], HEX_ITEM_SIZE);
    memcpy(pOut, g_HexItems.chText[*pLast], HEX_ITEM_TEXT);
    return pOut + HEX_ITEM_TEXT;
}

/*
 * The vector path takes sixteen values at a time (eight at the end of a
 * row). Their digits come from two look-ups of the sixteen nibbles each;
 * eight values make 48 characters in the list form ("0xHH, "), three
 * 16-byte pieces, and 32 in the string form ("\xHH"), two pieces: each
 * piece a shuffle of the eight values' digits with the fixed characters
 * added where the shuffle puts nothing. Both forms have their digits at
 * places 2 and 3 of a value's text.
 */
enum
{
    GROUP_VALUES = 8,
    GROUP_TEXT = GROUP_VALUES * HEX_ITEM_TEXT,
    NO_DIGIT = 0x80 /* a shuffle index that gives a zero byte */
};
struct GroupPattern
{
    unsigned char bShuffle[GROUP_TEXT]; /* which digit goes to each character, or NO_DIGIT */
    char chFixed[GROUP_TEXT];           /* the fixed characters, 0 where a digit goes */
};

/* The pattern of eight values of nItemText characters each, szFixed the
   fixed characters of one value. */
static constexpr GroupPattern MakeGroupPattern(const char *szFixed, int nItemText)
{
    GroupPattern pattern{};
    for (int c = 0; c < GROUP_VALUES * nItemText; c++)
    {
        int nValue = c / nItemText, nPlace = c % nItemText;
        pattern.bShuffle[c] = nPlace == 2 || nPlace == 3 ? (unsigned char)(2 * nValue + nPlace - 2) : (unsigned char)NO_DIGIT;
        pattern.chFixed[c] = szFixed[nPlace];
    }
    return pattern;
}

static constexpr GroupPattern g_GroupPattern = MakeGroupPattern("0x\0\0, ", HEX_ITEM_TEXT);
static constexpr GroupPattern g_StringGroupPattern = MakeGroupPattern("\\x\0\0", STRING_ITEM_TEXT);

/* The string form's values, "\xHH", one 4-byte move each. */
struct StringItems
{
    char chText[256][STRING_ITEM_TEXT];
};

static constexpr StringItems MakeStringItems()
{
    StringItems items{};
    const char szDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++)
    {
        items.chText[i][0] = '\\';
        items.chText[i][1] = 'x';
        items.chText[i][2] = szDigits[i >> 4];
        items.chText[i][3] = szDigits[i & 15];
    }
    return items;
}

static constexpr StringItems g_StringItems = MakeStringItems();

/* The rest of a string row after the dwDone values the vector path took,
   at pOut: one 4-byte move a value, then the closing quote; returns the
   end of the row. */
static inline char *FinishStringRow(char *pOut, const unsigned char *pData, uint32_t dwDone, uint32_t dwLength)
{
    for (; dwDone < dwLength; dwDone++, pOut += STRING_ITEM_TEXT)
        memcpy(pOut, g_StringItems.chText[pData[dwDone]], STRING_ITEM_TEXT);
    *pOut = '"';
    return pOut + 1;
}

/* The path the formatter takes: the fastest the processor has, at most the
   limit the test hook set. */
static int g_nPathLimit = FORMAT_PATH_COUNT;
static int g_nBestPath = -1; /* -1 until the processor was asked */

int CpuHasFormatPath(int nPath)
{
    switch (nPath)
    {
    case FORMAT_PATH_TABLE:
        return 1;
    case FORMAT_PATH_SSSE3:
        return OSTREL_CPU_HAS("ssse3");
    default:
        return 0;
    }
}

void LimitFormatPath(int nPath)
{
    g_nPathLimit = nPath;
}

int ActiveFormatPath()
{
    if (g_nBestPath < 0)
    {
        g_nBestPath = FORMAT_PATH_COUNT - 1;
        while (!CpuHasFormatPath(g_nBestPath))
            g_nBestPath--;
    }
    return g_nBestPath < g_nPathLimit ? g_nBestPath : g_nPathLimit;
}

#if OSTREL_X86_SIMD

/* The nPieces * 16 characters of the eight values whose digits (high,
   low, high, ...) are in xDigits, laid out by the pattern. */
OSTREL_TARGET("ssse3") static inline void StoreGroup(char *pOut, __m128i xDigits, const GroupPattern &pattern,
                                                     int nPieces)
{
    for (int i = 0; i < nPieces; i++)
    {
        __m128i xShuffle = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern.bShuffle + 16 * i));
        __m128i xFixed = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern.chFixed + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 16 * i),
                         _mm_or_si128(_mm_shuffle_epi8(xDigits, xShuffle), xFixed));
    }
}

/* Formats the leading values of the row sixteen, then eight at a time,
   nItemText characters each as the pattern lays them out; returns how many
   it took (a multiple of eight). */
OSTREL_TARGET("ssse3") static inline uint32_t FormatGroups(char *pOut, const unsigned char *pData, uint32_t dwLength,
                                                           const GroupPattern &pattern, int nItemText)
{
    __m128i xFirst, xSecond;
    const int nPieces = GROUP_VALUES * nItemText / 16;
    uint32_t dwDone = 0;
    for (; dwLength - dwDone >= 2 * GROUP_VALUES; dwDone += 2 * GROUP_VALUES, pOut += 2 * GROUP_VALUES * nItemText)
    {
        SplitDigits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pData + dwDone)), &xFirst, &xSecond);
        StoreGroup(pOut, xFirst, pattern, nPieces);
        StoreGroup(pOut + GROUP_VALUES * nItemText, xSecond, pattern, nPieces);
    }
    if (dwLength - dwDone >= GROUP_VALUES)
    {
        SplitDigits(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pData + dwDone)), &xFirst, &xSecond);
        StoreGroup(pOut, xFirst, pattern, nPieces);
        dwDone += GROUP_VALUES;
    }
    return dwDone;
}

OSTREL_TARGET("ssse3") static uint32_t FormatByVectors(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    return FormatGroups(pOut, pData, dwLength, g_GroupPattern, HEX_ITEM_TEXT);
}

OSTREL_TARGET("ssse3") static uint32_t FormatStringByVectors(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    return FormatGroups(pOut, pData, dwLength, g_StringGroupPattern, STRING_ITEM_TEXT);
}

/* The string form's rows of a block on the vector path, all in one
   function: its rows are short (16 values by default), and a call per
   row would cost as much as its values. */
OSTREL_TARGET("ssse3") static char *FormatStringRowsByVectors(char *pOut, const unsigned char *pData, uint32_t dwBytes,
                                                             uint32_t dwRowBytes)
{
    for (uint32_t dwRowStart = 0; dwRowStart < dwBytes; dwRowStart += dwRowBytes, pData += dwRowBytes)
    {
        uint32_t dwLength = dwBytes - dwRowStart < dwRowBytes ? dwBytes - dwRowStart : dwRowBytes;
        memcpy(pOut, "\r\t\"", 3);
        uint32_t dwDone = FormatGroups(pOut + 3, pData, dwLength, g_StringGroupPattern, STRING_ITEM_TEXT);
        pOut = FinishStringRow(pOut + 3 + (size_t)dwDone * STRING_ITEM_TEXT, pData, dwDone, dwLength);
    }
    return pOut;
}

#endif

/* The leading values of a row that the vector path formats, where the
   processor has it, in the list or (bString) the string form; returns how
   many it took, a multiple of eight (0 without the path). */
static uint32_t FormatLeadingValues(char *pOut, const unsigned char *pData, uint32_t dwLength, int bString)
{
#if OSTREL_X86_SIMD
    if (ActiveFormatPath() >= FORMAT_PATH_SSSE3 && dwLength >= GROUP_VALUES)
        return bString ? FormatStringByVectors(pOut, pData, dwLength) : FormatByVectors(pOut, pData, dwLength);
#else
    (void)pOut, (void)pData, (void)dwLength, (void)bString;
#endif
    return 0;
}

/* Formats the values of a row with the path chosen; returns the end of the
   text. */
static char *FormatValues(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    uint32_t dwDone = FormatLeadingValues(pOut, pData, dwLength, 0);
    pOut += (size_t)dwDone * HEX_ITEM_TEXT;
    return dwDone < dwLength ? FormatByTable(pOut, pData + dwDone, dwLength - dwDone) : pOut;
}

size_t FormatRow(char *pText, const unsigned char *pData, uint32_t dwLength)
{
    if (dwLength == 0)
        return 0;
    pText[0] = '\r';
    pText[1] = '\t';
    return (size_t)(FormatValues(pText + ROW_START_TEXT, pData, dwLength) - pText);
}

/* Whole short rows (1 to GROUP_VALUES - 1 values, too short for the vector
   path), dwRows of them: the row start and the first value in one 8-byte
   move, each further value in another; the two extra characters of each
   move are overwritten by the next. The caller formats the last row of
   a block itself, so that nothing is written past it. */
static char *FormatShortRows(char *pOut, const unsigned char *pData, uint32_t dwRows, uint32_t dwRowBytes)
{
    for (; dwRows > 0; dwRows--, pOut += HEX_ITEM_SIZE + (dwRowBytes - 1) * HEX_ITEM_TEXT)
    {
        memcpy(pOut, g_RowStartItems.chText[*pData++], HEX_ITEM_SIZE);
        for (uint32_t i = 1; i < dwRowBytes; i++)
            memcpy(pOut + HEX_ITEM_SIZE + (i - 1) * HEX_ITEM_TEXT, g_HexItems.chText[*pData++], HEX_ITEM_SIZE);
    }
    return pOut;
}

size_t FormatRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes)
{
    char *pOut = pText;
    uint32_t dwRowStart = 0;
    if (dwRowBytes < GROUP_VALUES && dwBytes > dwRowBytes)
    {
        /* All whole rows but the last one; the loop below finishes. */
        uint32_t dwRows = (dwBytes - 1) / dwRowBytes;
        pOut = FormatShortRows(pOut, pData, dwRows, dwRowBytes);
        dwRowStart = dwRows * dwRowBytes;
    }
    for (; dwRowStart < dwBytes; dwRowStart += dwRowBytes)
    {
        uint32_t dwRowLength = dwBytes - dwRowStart < dwRowBytes ? dwBytes - dwRowStart : dwRowBytes;
        pOut += FormatRow(pOut, pData + dwRowStart, dwRowLength);
    }
    return (size_t)(pOut - pText);
}

size_t FormatStringRow(char *pText, const unsigned char *pData, uint32_t dwLength)
{
    if (dwLength == 0)
        return 0;
    memcpy(pText, "\r\t\"", 3);
    uint32_t dwDone = FormatLeadingValues(pText + 3, pData, dwLength, 1);
    return (size_t)(FinishStringRow(pText + 3 + (size_t)dwDone * STRING_ITEM_TEXT, pData, dwDone, dwLength) - pText);
}

size_t FormatStringRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes)
{
#if OSTREL_X86_SIMD
    if (ActiveFormatPath() >= FORMAT_PATH_SSSE3)
        return (size_t)(FormatStringRowsByVectors(pText, pData, dwBytes, dwRowBytes) - pText);
#endif
    char *pOut = pText;
    for (uint32_t dwRowStart = 0; dwRowStart < dwBytes; dwRowStart += dwRowBytes)
    {
        uint32_t dwRowLength = dwBytes - dwRowStart < dwRowBytes ? dwBytes - dwRowStart : dwRowBytes;
        pOut += FormatStringRow(pOut, pData + dwRowStart, dwRowLength);
    }
    return (size_t)(pOut - pText);
}

}  // namespace ostrel
