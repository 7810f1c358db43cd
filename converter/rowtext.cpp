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
    case FORMAT_PATH_AVX512:
        return OSTREL_CPU_HAS("avx512f") && OSTREL_CPU_HAS("avx512bw") && OSTREL_CPU_HAS("avx512vbmi");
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

/*
 * The AVX-512 path: 32 values make 192 characters, three 64-byte pieces.
 * One permutation per piece picks each digit from the 64 digits of the 32
 * values and keeps the fixed characters elsewhere. A row's last values go
 * through the same steps with masked loads and stores, so nothing is read
 * or written past the row.
 */
#if OSTREL_X86_SIMD

enum
{
    WIDE_VALUES = 32,
    WIDE_TEXT = WIDE_VALUES * HEX_ITEM_TEXT
};
struct WidePattern
{
    unsigned char bIndex[WIDE_TEXT]; /* the digit for each character: low digits first, high ones from 32 */
    char chFixed[WIDE_TEXT];
    uint64_t qwDigitMask[WIDE_TEXT / 64]; /* bit c of a piece: character c is a digit */
    char chHexDigits[64];               /* "0123456789ABCDEF" four times, one per 16-byte lane */
};

static constexpr WidePattern MakeWidePattern()
{
    WidePattern pattern{};
    const char szFixed[] = "0x\0\0, ";
    const char szDigits[] = "0123456789ABCDEF";
    for (int c = 0; c < WIDE_TEXT; c++)
    {
        int nValue = c / HEX_ITEM_TEXT, nPlace = c % HEX_ITEM_TEXT;
        pattern.bIndex[c] = (unsigned char)(nPlace == 2 ? WIDE_VALUES + nValue : nValue);
        pattern.chFixed[c] = szFixed[nPlace];
        if (nPlace == 2 || nPlace == 3)
            pattern.qwDigitMask[c / 64] |= 1ull << (c % 64);
    }
    for (int i = 0; i < 64; i++)
        pattern.chHexDigits[i] = szDigits[i % 16];
    return pattern;
}

static constexpr WidePattern g_WidePattern = MakeWidePattern();

/* The same for a whole row of 8 to 31 values, "\r\t" first: built when the
   row length changes, so once a run. */
struct RowPattern
{
    unsigned char bIndex[WIDE_TEXT];
    char chFixed[WIDE_TEXT];
    uint64_t qwDigitMask[WIDE_TEXT / 64];
    uint32_t dwValues; /* 0 until built */
    uint32_t dwText;
};
static RowPattern g_RowPattern;

static void MakeRowPattern(uint32_t dwValues)
{
    RowPattern *pPattern = &g_RowPattern;
    *pPattern = RowPattern{};
    pPattern->dwValues = dwValues;
    pPattern->dwText = ROW_START_TEXT + dwValues * HEX_ITEM_TEXT;
    pPattern->chFixed[0] = '\r';
    pPattern->chFixed[1] = '\t';
    for (uint32_t c = ROW_START_TEXT; c < pPattern->dwText; c++)
    {
        uint32_t dwFrom = c - ROW_START_TEXT;
        pPattern->bIndex[c] = g_WidePattern.bIndex[dwFrom];
        pPattern->chFixed[c] = g_WidePattern.chFixed[dwFrom];
        pPattern->qwDigitMask[c / 64] |= ((g_WidePattern.qwDigitMask[dwFrom / 64] >> (dwFrom % 64)) & 1) << (c % 64);
    }
}

#define FORMAT_TARGET_AVX512 OSTREL_TARGET("avx512f,avx512bw,avx512vbmi")

/* The 64 digits of the 32 values in the low half of zValues: the low
   digits in bytes 0 to 31, the high ones in bytes 32 to 63. */
FORMAT_TARGET_AVX512 static inline __m512i WideDigits(__m512i zValues)
{
    const __m512i zNibble = _mm512_set1_epi8(0x0F);
    __m512i zLow = _mm512_and_si512(zValues, zNibble);
    __m512i zHigh = _mm512_and_si512(_mm512_srli_epi16(zValues, 4), zNibble);
    /* 128-bit lanes 0 and 1 of each: low nibbles first, high ones after. */
    __m512i zNibbles = _mm512_maskz_shuffle_i64x2((__mmask8)0xFF, zLow, zHigh, 0x44);
    return _mm512_shuffle_epi8(_mm512_loadu_si512(g_WidePattern.chHexDigits), zNibbles);
}

/* The 64 characters at pFixed with the digits of zDigits put in where
   qwMask has a bit, each the digit pIndex names. */
FORMAT_TARGET_AVX512 static inline __m512i WidePiece(__m512i zDigits, const unsigned char *pIndex, const char *pFixed,
                                                     uint64_t qwMask)
{
    return _mm512_mask_permutexvar_epi8(_mm512_loadu_si512(pFixed), qwMask, _mm512_loadu_si512(pIndex), zDigits);
}

/* The low nBits bits set, nBits from 0 to 64. */
static inline uint64_t LowBits(unsigned nBits)
{
    return nBits >= 64 ? ~0ull : (1ull << nBits) - 1;
}

/* The dwText characters of the values at pData (dwValues of them, 32 at
   most) laid out by the pattern, with masked loads and stores. */
FORMAT_TARGET_AVX512 static inline void StoreByPattern(char *pOut, const unsigned char *pData, uint32_t dwValues,
                                                       uint32_t dwText, const unsigned char *pIndex,
                                                       const char *pFixed, const uint64_t *pqwMask)
{
    __m512i zDigits = WideDigits(_mm512_maskz_loadu_epi8(LowBits(dwValues), pData));
    for (uint32_t i = 0; 64 * i < dwText; i++)
        _mm512_mask_storeu_epi8(pOut + 64 * i, LowBits(dwText - 64 * i),
                                WidePiece(zDigits, pIndex + 64 * i, pFixed + 64 * i, pqwMask[i]));
}

/* The values of a row of 32 or more, 32 at a time. */
FORMAT_TARGET_AVX512 static char *FormatByWideVectors(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    const WidePattern *pPattern = &g_WidePattern;
    for (; dwLength > 0; pData += WIDE_VALUES, pOut += WIDE_TEXT)
    {
        uint32_t dwValues = dwLength < (uint32_t)WIDE_VALUES ? dwLength : (uint32_t)WIDE_VALUES;
        StoreByPattern(pOut, pData, dwValues, dwValues * HEX_ITEM_TEXT, pPattern->bIndex, pPattern->chFixed,
                       pPattern->qwDigitMask);
        if (dwValues < WIDE_VALUES)
            return pOut + dwValues * HEX_ITEM_TEXT;
        dwLength -= WIDE_VALUES;
    }
    return pOut;
}

/* dwRows whole rows of the row pattern's length, each with its "\r\t". */
FORMAT_TARGET_AVX512 static char *FormatRowsByPattern(char *pOut, const unsigned char *pData, uint32_t dwRows)
{
    const RowPattern *pPattern = &g_RowPattern;
    for (; dwRows > 0; dwRows--, pData += pPattern->dwValues, pOut += pPattern->dwText)
        StoreByPattern(pOut, pData, pPattern->dwValues, pPattern->dwText, pPattern->bIndex, pPattern->chFixed,
                       pPattern->qwDigitMask);
    return pOut;
}

#endif

/* Formats the values of a row with the path chosen; returns the end of the
   text. */
static char *FormatValues(char *pOut, const unsigned char *pData, uint32_t dwLength)
{
    uint32_t dwDone = 0;
#if OSTREL_X86_SIMD
    int nPath = ActiveFormatPath();
    if (nPath == FORMAT_PATH_AVX512 && dwLength >= WIDE_VALUES)
        return FormatByWideVectors(pOut, pData, dwLength);
    if (nPath >= FORMAT_PATH_SSSE3 && dwLength >= GROUP_VALUES)
        dwDone = FormatByVectors(pOut, pData, dwLength);
#endif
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

size_t FormatRows(char *pText, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes)
{
    char *pOut = pText;
    uint32_t dwRowStart = 0;
#if OSTREL_X86_SIMD
    /* Rows of 8 to 31 values: one pass of the row pattern per row. */
    if (ActiveFormatPath() == FORMAT_PATH_AVX512 && dwRowBytes >= GROUP_VALUES && dwRowBytes < WIDE_VALUES)
    {
        if (g_RowPattern.dwValues != dwRowBytes)
            MakeRowPattern(dwRowBytes);
        pOut = FormatRowsByPattern(pOut, pData, dwBytes / dwRowBytes);
        dwRowStart = dwBytes - dwBytes % dwRowBytes;
    }
#endif
    for (; dwRowStart < dwBytes; dwRowStart += dwRowBytes)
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
