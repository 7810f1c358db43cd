/*
 * rowtext.cpp: the text of the converter's array values, "0xHH, " for each
 * byte, a row at a time, and the progress report after each row.
 */
#define OSTREL_WANT_SIMD
#include "compiler.h"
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

const char *HexItemText(unsigned bValue)
{
    return g_HexItems.chText[bValue & 0xFF];
}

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
 * eight values make 48 characters, three 16-byte pieces, each a shuffle of
 * the eight values' digits with the fixed characters "0x", ", " added where
 * the shuffle puts nothing.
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

static constexpr GroupPattern MakeGroupPattern()
{
    GroupPattern pattern{};
    const char szFixed[] = "0x\0\0, ";
    for (int c = 0; c < GROUP_TEXT; c++)
    {
        int nValue = c / HEX_ITEM_TEXT, nPlace = c % HEX_ITEM_TEXT;
        pattern.bShuffle[c] = nPlace == 2 || nPlace == 3 ? (unsigned char)(2 * nValue + nPlace - 2) : (unsigned char)NO_DIGIT;
        pattern.chFixed[c] = szFixed[nPlace];
    }
    return pattern;
}

static constexpr GroupPattern g_GroupPattern = MakeGroupPattern();

static int g_bForceTable = 0;
static int g_nVectorPath = -1; /* -1 until the processor was asked */

void ForceTableFormatter(int bForce)
{
    g_bForceTable = bForce;
}

#if OSTREL_X86_SIMD

/* The 48 characters of the eight values whose digits (high, low, high, ...)
   are in xDigits. */
OSTREL_TARGET("ssse3") static inline void StoreGroup(char *pOut, __m128i xDigits)
{
    for (int i = 0; i < 3; i++)
    {
        __m128i xShuffle = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g_GroupPattern.bShuffle + 16 * i));
        __m128i xFixed = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g_GroupPattern.chFixed + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 16 * i),
                         _mm_or_si128(_mm_shuffle_epi8(xDigits, xShuffle), xFixed));
    }
}

/* The 32 digits of the sixteen values in xValues, high digit first: the
   first eight values' in the low result, the others' in the high one. */
OSTREL_TARGET("ssse3") static inline void SplitDigits(__m128i xValues, __m128i *pxLow, __m128i *pxHigh)
{
    const __m128i xHexDigits = _mm_loadu_si128(reinterpret_cast<const __m128i *>("0123456789ABCDEF"));
    const __m128i xNibble = _mm_set1_epi8(0x0F);
    __m128i xHigh = _mm_shuffle_epi8(xHexDigits, _mm_and_si128(_mm_srli_epi16(xValues, 4), xNibble));
    __m128i xLow = _mm_shuffle_epi8(xHexDigits, _mm_and_si128(xValues, xNibble));
    *pxLow = _mm_unpacklo_epi8(xHigh, xLow);
    *pxHigh = _mm_unpackhi_epi8(xHigh, xLow);
}

/* Formats the leading values of the row sixteen, then eight at a time;
   returns how many it took (a multiple of eight). */
OSTREL_TARGET("ssse3") static uint32_t FormatByVectors(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    __m128i xFirst, xSecond;
    uint32_t dwDone = 0;
    for (; dwLength - dwDone >= 2 * GROUP_VALUES; dwDone += 2 * GROUP_VALUES, pOut += 2 * GROUP_TEXT)
    {
        SplitDigits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pData + dwDone)), &xFirst, &xSecond);
        StoreGroup(pOut, xFirst);
        StoreGroup(pOut + GROUP_TEXT, xSecond);
    }
    if (dwLength - dwDone >= GROUP_VALUES)
    {
        SplitDigits(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pData + dwDone)), &xFirst, &xSecond);
        StoreGroup(pOut, xFirst);
        dwDone += GROUP_VALUES;
    }
    return dwDone;
}

#endif

/* Formats the leading groups of eight values where the vector path is
   there; returns how many values it took (0 elsewhere). */
static uint32_t FormatLeadingGroups(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    if (dwLength < GROUP_VALUES || g_bForceTable)
        return 0;
    if (g_nVectorPath < 0)
        g_nVectorPath = OSTREL_CPU_HAS("ssse3") ? 1 : 0;
#if OSTREL_X86_SIMD
    if (g_nVectorPath)
        return FormatByVectors(pOut, pData, dwLength);
#else
    (void)pOut;
    (void)pData;
#endif
    return 0;
}

size_t FormatRow(char *pText, const unsigned char *pData, uint32_t dwLength)
{
    if (dwLength == 0)
        return 0;
    char *pOut = pText;
    *pOut++ = '\r';
    *pOut++ = '\t';
    uint32_t dwDone = FormatLeadingGroups(pOut, pData, dwLength);
    pOut += (size_t)dwDone * HEX_ITEM_TEXT;
    if (dwDone < dwLength)
        pOut = FormatByTable(pOut, pData + dwDone, dwLength - dwDone);
    return (size_t)(pOut - pText);
}

size_t FormatRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes)
{
    char *pOut = pText;
    for (uint32_t dwRowStart = 0; dwRowStart < dwBytes; dwRowStart += dwRowBytes)
    {
        uint32_t dwRowLength = dwBytes - dwRowStart < dwRowBytes ? dwBytes - dwRowStart : dwRowBytes;
        pOut += FormatRow(pOut, pData + dwRowStart, dwRowLength);
    }
    return (size_t)(pOut - pText);
}

/*
 * Progress reports. Between two changes of the percentage every row gets the
 * same report, so the report is kept repeated in a buffer and a run of rows
 * is written from it in one go. Where the percentage changes next follows
 * from the row numbers: row n of a block ends at the block's start plus n
 * rows.
 */
enum
{
    REPORT_TEXT_SIZE = 16, /* "\r-100% Ready" and its NUL fit */
    REPORT_RUN = 1024      /* reports in the buffer at most */
};
static char g_chReports[REPORT_RUN * REPORT_TEXT_SIZE];
static size_t g_nReportLength;
static uint32_t g_dwReportCopies;            /* reports the buffer holds now */
static unsigned long long g_qwTotal;         /* bytes in the data area */
static unsigned long long g_qwNextChange;    /* bytes done at which the percentage next grows */

static void SetPercent(unsigned long long qwDone)
{
    unsigned long long qwPercent = qwDone * 100 / g_qwTotal;
    int nLength = snprintf(g_chReports, REPORT_TEXT_SIZE, "\r-%d%% Ready", (int)qwPercent);
    g_nReportLength = (size_t)nLength;
    g_dwReportCopies = 1;
    g_qwNextChange = ((qwPercent + 1) * g_qwTotal + 99) / 100;
}

void StartProgress(unsigned long long qwTotal)
{
    g_qwTotal = qwTotal;
    SetPercent(0);
}

/* dwCount copies of the current report, at most REPORT_RUN per write. */
static void WriteReports(FILE *pConsole, uint32_t dwCount)
{
    uint32_t dwWanted = dwCount < (uint32_t)REPORT_RUN ? dwCount : (uint32_t)REPORT_RUN;
    while (g_dwReportCopies < dwWanted)
    {
        uint32_t dwMore = dwWanted - g_dwReportCopies < g_dwReportCopies ? dwWanted - g_dwReportCopies : g_dwReportCopies;
        memcpy(g_chReports + g_dwReportCopies * g_nReportLength, g_chReports, dwMore * g_nReportLength);
        g_dwReportCopies += dwMore;
    }
    for (; dwCount > 0; dwCount -= dwWanted)
    {
        dwWanted = dwCount < (uint32_t)REPORT_RUN ? dwCount : (uint32_t)REPORT_RUN;
        fwrite(g_chReports, g_nReportLength, dwWanted, pConsole);
    }
}

void WriteRowReports(FILE *pConsole, unsigned long long qwDoneBefore, uint32_t dwBytes, uint32_t dwRowBytes)
{
    unsigned long long qwEnd = qwDoneBefore + dwBytes;
    uint32_t dwRows = dwBytes / dwRowBytes + (dwBytes % dwRowBytes != 0);
    int bChanged = 0;
    for (uint32_t dwRow = 0; dwRow < dwRows;)
    {
        unsigned long long qwAfter = qwDoneBefore + (unsigned long long)(dwRow + 1) * dwRowBytes;
        if (qwAfter > qwEnd)
            qwAfter = qwEnd;
        if (qwAfter >= g_qwNextChange)
        {
            SetPercent(qwAfter);
            bChanged = 1;
        }
        /* The rows of the block that end below the next change keep this
           report: this one and those after it up to there. */
        unsigned long long qwRowsBelow = (g_qwNextChange - qwDoneBefore - 1) / dwRowBytes;
        if (qwRowsBelow > dwRows)
            qwRowsBelow = dwRows;
        uint32_t dwSame = qwRowsBelow > dwRow + 1 ? (uint32_t)qwRowsBelow - dwRow : 1;
        WriteReports(pConsole, dwSame);
        dwRow += dwSame;
    }
    if (bChanged)
        fflush(pConsole);
}
