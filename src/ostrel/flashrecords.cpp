/*
 * flashrecords.cpp: the records of the converter's flash files, on the
 * paths of the row text (rowtext.h): the table path writes a record's
 * digits a byte at a time from a table of digit pairs, the vector path
 * sixteen data bytes at a time with byte shuffles, their sum with one
 * sum of absolute differences, and the head of each record of a run from
 * a text made once for 256 bytes. Both write the same text.
 */
#define OSTREL_WANT_SIMD
#include "compiler/compiler.h"
#include "ostrel/flashrecords.h"
#include "ostrel/hexdigits.h"
#include "ostrel/rowtext.h"

#include <cstring>

namespace ostrel
{

/* The two upper-case digits of every byte. */
struct HexPairs
{
    char chText[256][2];
};

static constexpr HexPairs MakeHexPairs()
{
    HexPairs pairs{};
    const char szDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++)
    {
        pairs.chText[i][0] = szDigits[i >> 4];
        pairs.chText[i][1] = szDigits[i & 15];
    }
    return pairs;
}

static constexpr HexPairs g_HexPairs = MakeHexPairs();

/* Writes the digits of the dwBytes values at pData and adds the values to
   *pdwSum; returns where the text ends. */
static inline char *PutHexBytes(char *pOut, const unsigned char *pData, uint32_t dwBytes, uint32_t *pdwSum)
{
    uint32_t dwSum = 0;
    for (uint32_t i = 0; i < dwBytes; i++)
    {
        memcpy(pOut + 2 * i, g_HexPairs.chText[pData[i]], 2);
        dwSum += pData[i];
    }
    *pdwSum += dwSum;
    return pOut + 2 * dwBytes;
}

/* A record's checksum and line end, "HH\r\n", for every checksum: one
   4-byte move. */
struct RecordEnds
{
    char chText[256][4];
};

static constexpr RecordEnds MakeRecordEnds()
{
    RecordEnds ends{};
    for (int i = 0; i < 256; i++)
    {
        ends.chText[i][0] = g_HexPairs.chText[i][0];
        ends.chText[i][1] = g_HexPairs.chText[i][1];
        ends.chText[i][2] = '\r';
        ends.chText[i][3] = '\n';
    }
    return ends;
}

static constexpr RecordEnds g_RecordEnds = MakeRecordEnds();

/* Ends a record: its checksum's digits, then CR LF. */
static inline char *PutRecordEnd(char *pOut, uint32_t dwChecksum)
{
    memcpy(pOut, g_RecordEnds.chText[dwChecksum & 0xFF], 4);
    return pOut + 4;
}

/*
 * What the records of a file have in common: the start of a line, the
 * number of bytes before the data that the checksum covers (count,
 * address and, in Intel HEX, the type), and the checksum's rule. A
 * record's own such bytes are passed as one number, the first byte in its
 * lowest eight bits (RecordHead), so that they are made without a store
 * and a load.
 */
struct RecordForm
{
    char chStart[16];    /* ':', or 'S' and the type; then zeros, for the vector path's move */
    uint32_t nStart;     /* the characters of chStart used: 1 or 2 */
    uint32_t nHeadBytes; /* 4 in Intel HEX, 3 to 5 in S-records */
    uint32_t dwBias;     /* the checksum is this minus the sum: 0 (two's complement) or 0xFF (ones') */
};

static const RecordForm g_IntelHexForm = {{':'}, 1, 4, 0x00};

/* The S-records of type chType, with dwAddressBytes address bytes. */
static inline RecordForm SRecordForm(char chType, uint32_t dwAddressBytes)
{
    return RecordForm{{'S', chType}, 2, 1 + dwAddressBytes, 0xFF};
}

static inline uint32_t ByteSwap(uint32_t dwValue)
{
    return (dwValue >> 24) | ((dwValue >> 8) & 0xFF00) | ((dwValue << 8) & 0xFF0000) | (dwValue << 24);
}

/* A record's bytes before its data: its count, then the dwAddressBytes low
   bytes of dwAddress, most significant first, then in Intel HEX the
   type (bType above 0xFF: none). */
static inline uint64_t RecordHead(uint32_t dwCount, uint32_t dwAddress, uint32_t dwAddressBytes, uint32_t bType)
{
    uint64_t qwHead = dwCount | (uint64_t)(ByteSwap(dwAddress) >> (8 * (4 - dwAddressBytes))) << 8;
    return bType <= 0xFF ? qwHead | (uint64_t)bType << (8 * (1 + dwAddressBytes)) : qwHead;
}

enum { NO_TYPE = 0x100 };

/* The table path's record: a table move per byte, head and data. */
static char *PutRecordByTable(char *pOut, const RecordForm &form, uint64_t qwHead, const unsigned char *pData,
                              uint32_t dwBytes)
{
    unsigned char bHead[8];
    uint32_t dwSum = 0;
    for (uint32_t i = 0; i < form.nHeadBytes; i++)
        bHead[i] = (unsigned char)(qwHead >> (8 * i));
    memcpy(pOut, form.chStart, form.nStart);
    pOut = PutHexBytes(pOut + form.nStart, bHead, form.nHeadBytes, &dwSum);
    pOut = PutHexBytes(pOut, pData, dwBytes, &dwSum);
    return PutRecordEnd(pOut, form.dwBias - dwSum);
}

/* The way a record is written on one path. */
typedef char *(*PutRecordFunction)(char *pOut, const RecordForm &form, uint64_t qwHead, const unsigned char *pData,
                                   uint32_t dwBytes);

enum { IHEX_DATA = 0x00, IHEX_LINEAR_ADDRESS = 0x04 };

const char g_szIntelHexEnd[] = ":00000001FF\r\n";

/* 1 when a data record at dwAt needs an extended linear address record
   before it: at a 64 KiB boundary, or as the image's first record
   (bFirst) where the upper 16 bits are not 0. */
static inline int NeedsAddressRecord(uint32_t dwAt, int bFirst)
{
    return bFirst ? (dwAt >> 16) != 0 : (dwAt & 0xFFFF) == 0;
}

/* The bytes from dwAt up to the next 64 KiB boundary. */
static inline uint32_t BytesToBoundary(uint32_t dwAt)
{
    return IHEX_SEGMENT_BYTES - (dwAt & 0xFFFF);
}

/* The extended linear address record that gives the upper 16 bits of
   dwAddress (one in 64 KiB of data: always by the table). */
static char *PutIntelHexAddress(char *pOut, uint32_t dwAddress)
{
    const unsigned char bUpper[2] = {(unsigned char)(dwAddress >> 24), (unsigned char)(dwAddress >> 16)};
    return PutRecordByTable(pOut, g_IntelHexForm, RecordHead(2, 0, 2, IHEX_LINEAR_ADDRESS), bUpper, 2);
}

/* FormatIntelHexRows on one path: a data record a row, or two where the
   row crosses a 64 KiB boundary, the second after the address record. */
static inline char *PutIntelHexRows(PutRecordFunction pPut, char *pOut, const unsigned char *pData, uint32_t dwAddress,
                                    int bImageStart, uint32_t dwBytes, uint32_t dwRowBytes)
{
    int bFirst = bImageStart;
    uint32_t dwRowLeft = 0; /* the bytes of the row not yet in a record */
    for (uint32_t dwDone = 0; dwDone < dwBytes; bFirst = 0)
    {
        if (dwRowLeft == 0)
            dwRowLeft = dwBytes - dwDone < dwRowBytes ? dwBytes - dwDone : dwRowBytes;
        /* The row's bytes up to the next 64 KiB boundary. */
        uint32_t dwAt = dwAddress + dwDone;
        uint32_t dwToBoundary = BytesToBoundary(dwAt);
        uint32_t dwRecord = dwRowLeft < dwToBoundary ? dwRowLeft : dwToBoundary;
        if (NeedsAddressRecord(dwAt, bFirst))
            pOut = PutIntelHexAddress(pOut, dwAt);
        pOut = pPut(pOut, g_IntelHexForm, RecordHead(dwRecord, dwAt & 0xFFFF, 2, IHEX_DATA), pData + dwDone, dwRecord);
        dwDone += dwRecord;
        dwRowLeft -= dwRecord;
    }
    return pOut;
}

/* FormatSRecordRows on one path. */
static inline char *PutSRecordRows(PutRecordFunction pPut, char *pOut, const unsigned char *pData, uint32_t dwAddress,
                                   uint32_t dwAddressBytes, uint32_t dwBytes, uint32_t dwRowBytes)
{
    /* S1, S2 and S3 have 2, 3 and 4 address bytes. */
    const RecordForm form = SRecordForm((char)('1' + (dwAddressBytes - 2)), dwAddressBytes);
    for (uint32_t dwDone = 0; dwDone < dwBytes;)
    {
        uint32_t dwRow = dwBytes - dwDone < dwRowBytes ? dwBytes - dwDone : dwRowBytes;
        uint64_t qwHead = RecordHead(dwAddressBytes + dwRow + 1, dwAddress + dwDone, dwAddressBytes, NO_TYPE);
        pOut = pPut(pOut, form, qwHead, pData + dwDone, dwRow);
        dwDone += dwRow;
    }
    return pOut;
}

#if OSTREL_X86_SIMD

/* The two digits of bValue as a number whose low byte is the first
   (x86 is little-endian: the lowest byte is the first character). */
static inline uint64_t HexPair(uint32_t bValue)
{
    uint16_t wPair;
    memcpy(&wPair, g_HexPairs.chText[bValue & 0xFF], 2);
    return wPair;
}

/* Writes a record's start and head, the low characters of xText: one
   16-byte move, whose characters past the head the data and the end
   overwrite, but for a record too short for that (one data byte in Intel
   HEX or S1 records), whose head goes in two moves that end within it. */
OSTREL_TARGET("ssse3") static inline void PutRecordHead(char *pOut, __m128i xText, uint32_t nRecordText)
{
    if (nRecordText >= 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), xText);
    else
    {
        const int nRest = _mm_cvtsi128_si32(_mm_srli_si128(xText, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(pOut), xText);
        memcpy(pOut + 8, &nRest, 2); /* heads of at most ten characters */
    }
}

/* The data of a record on the vector path, after its head, and its end:
   the data sixteen, then eight bytes at a time, the rest by the table,
   the end in one move; xSum holds the head's bytes (or their sum's low
   byte), to which the data's are added byte-wise (the sum's low byte is
   all the checksum needs), then one sum of absolute differences to zero. */
OSTREL_TARGET("ssse3") static inline char *PutRecordData(char *pOut, const unsigned char *pData, uint32_t dwBytes,
                                                         __m128i xSum, uint32_t dwBias)
{
    const __m128i xZero = _mm_setzero_si128();
    __m128i xLow, xHigh;
    uint32_t dwDone = 0;
    for (; dwBytes - dwDone >= 16; dwDone += 16, pOut += 32)
    {
        const __m128i xValues = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pData + dwDone));
        SplitDigits(xValues, &xLow, &xHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), xLow);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 16), xHigh);
        xSum = _mm_add_epi8(xSum, xValues);
    }
    if (dwBytes - dwDone >= 8)
    {
        const __m128i xValues = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pData + dwDone));
        SplitDigits(xValues, &xLow, &xHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), xLow);
        xSum = _mm_add_epi8(xSum, xValues);
        dwDone += 8;
        pOut += 16;
    }
    xSum = _mm_sad_epu8(xSum, xZero);
    uint32_t dwSum = (uint32_t)_mm_cvtsi128_si32(xSum) + (uint32_t)_mm_extract_epi16(xSum, 4);
    pOut = PutHexBytes(pOut, pData + dwDone, dwBytes - dwDone, &dwSum);
    return PutRecordEnd(pOut, dwBias - dwSum);
}

/* The vector path's record (of at least one data byte): start and head in
   one move, the head's digits from one shuffle of its bytes shifted past
   the start, then the data. */
OSTREL_TARGET("ssse3") static inline char *PutRecordByVectors(char *pOut, const RecordForm &form, uint64_t qwHead,
                                                              const unsigned char *pData, uint32_t dwBytes)
{
    __m128i xLow, xHigh;
    const __m128i xHead = _mm_set_epi64x(0, (long long)qwHead);
    const uint32_t nHeadText = form.nStart + 2 * form.nHeadBytes;
    SplitDigits(xHead, &xLow, &xHigh);
    xLow = form.nStart == 1 ? _mm_slli_si128(xLow, 1) : _mm_slli_si128(xLow, 2);
    const __m128i xStart = _mm_loadu_si128(reinterpret_cast<const __m128i *>(form.chStart));
    PutRecordHead(pOut, _mm_or_si128(xLow, xStart), nHeadText + 2 * dwBytes + 4);
    return PutRecordData(pOut + nHeadText, pData, dwBytes, xHead, form.dwBias);
}

/* Puts the 16-bit qwPair at character nAt of the 16 characters in
   *pqwLow and *pqwHigh (x86 is little-endian: the lowest byte of each is
   its first character). */
static inline void PlacePair(uint64_t *pqwLow, uint64_t *pqwHigh, uint64_t qwPair, uint32_t nAt)
{
    if (nAt < 8)
        *pqwLow |= qwPair << (8 * nAt);
    if (nAt == 7)
        *pqwHigh |= qwPair >> 8;
    else if (nAt >= 8)
        *pqwHigh |= qwPair << (8 * (nAt - 8));
}

/*
 * A run of nRecords records of dwRowBytes data bytes each, the first at
 * dwAddress, each next one dwRowBytes on: the rows of a block that need
 * nothing between them. Within a run only the address changes, and above
 * its low byte once in 256 bytes: the text and the sum of the rest of the
 * head are made once for each 256 bytes, each record's head from them and
 * the digit pair of its address's low byte, one table move.
 */
OSTREL_TARGET("ssse3") static inline char *PutRecordsByVectors(char *pOut, const RecordForm &form, uint32_t dwCount,
                                                            uint32_t dwAddress, uint32_t dwAddressBytes, uint32_t bType,
                                                            const unsigned char *pData, uint32_t nRecords,
                                                            uint32_t dwRowBytes)
{
    const uint32_t nHeadText = form.nStart + 2 * form.nHeadBytes;
    const uint32_t nLowAt = form.nStart + 2 * dwAddressBytes; /* the address's low byte: head byte dwAddressBytes */
    while (nRecords > 0)
    {
        /* The records that start below the next 256-byte boundary. */
        uint32_t nSame = (0x100 - (dwAddress & 0xFF) + dwRowBytes - 1) / dwRowBytes;
        if (nSame > nRecords)
            nSame = nRecords;
        nRecords -= nSame;
        const uint64_t qwHead = RecordHead(dwCount, dwAddress & ~0xFFu, dwAddressBytes, bType);
        uint64_t qwLow = (unsigned char)form.chStart[0] | (uint64_t)(unsigned char)form.chStart[1] << 8, qwHigh = 0;
        uint32_t dwFixedSum = 0;
        for (uint32_t i = 0; i < form.nHeadBytes; i++)
            if (i != dwAddressBytes)
            {
                PlacePair(&qwLow, &qwHigh, HexPair((uint32_t)(qwHead >> (8 * i))), form.nStart + 2 * i);
                dwFixedSum += (uint32_t)(qwHead >> (8 * i)) & 0xFF;
            }
        for (; nSame > 0; nSame--, pData += dwRowBytes, dwAddress += dwRowBytes)
        {
            uint64_t qwTextLow = qwLow, qwTextHigh = qwHigh;
            PlacePair(&qwTextLow, &qwTextHigh, HexPair(dwAddress), nLowAt);
            PutRecordHead(pOut, _mm_set_epi64x((long long)qwTextHigh, (long long)qwTextLow),
                          nHeadText + 2 * dwRowBytes + 4);
            const __m128i xSum = _mm_cvtsi32_si128((int)((dwFixedSum + dwAddress) & 0xFF));
            pOut = PutRecordData(pOut + nHeadText, pData, dwRowBytes, xSum, form.dwBias);
        }
    }
    return pOut;
}

/* The same, with rows of sixteen bytes (the default) made apart, their
   length known to the compiler: a row's data is one step, no loop. */
OSTREL_TARGET("ssse3") static inline char *PutRecordRunByVectors(char *pOut, const RecordForm &form, uint32_t dwCount,
                                                                uint32_t dwAddress, uint32_t dwAddressBytes,
                                                                uint32_t bType, const unsigned char *pData,
                                                                uint32_t nRecords, uint32_t dwRowBytes)
{
    if (dwRowBytes == 16)
        return PutRecordsByVectors(pOut, form, dwCount, dwAddress, dwAddressBytes, bType, pData, nRecords, 16);
    return PutRecordsByVectors(pOut, form, dwCount, dwAddress, dwAddressBytes, bType, pData, nRecords, dwRowBytes);
}

/* The vector path's Intel HEX rows: the whole rows up to the next 64 KiB
   boundary (or the block's end) as one run, after the address record
   where one is due; a row that crosses the boundary or ends the block
   short, by the row loop. */
OSTREL_TARGET("ssse3") static char *FormatIntelHexRowsByVectors(char *pOut, const unsigned char *pData,
                                                               uint32_t dwAddress, int bImageStart, uint32_t dwBytes,
                                                               uint32_t dwRowBytes)
{
    int bFirst = bImageStart;
    for (uint32_t dwDone = 0; dwDone < dwBytes; bFirst = 0)
    {
        uint32_t dwAt = dwAddress + dwDone;
        uint32_t dwToBoundary = BytesToBoundary(dwAt);
        uint32_t dwRun = (dwBytes - dwDone < dwToBoundary ? dwBytes - dwDone : dwToBoundary) / dwRowBytes;
        if (dwRun == 0)
        {
            uint32_t dwRow = dwBytes - dwDone < dwRowBytes ? dwBytes - dwDone : dwRowBytes;
            pOut = PutIntelHexRows(PutRecordByVectors, pOut, pData + dwDone, dwAt, bFirst, dwRow, dwRowBytes);
            dwDone += dwRow;
            continue;
        }
        if (NeedsAddressRecord(dwAt, bFirst))
            pOut = PutIntelHexAddress(pOut, dwAt);
        pOut = PutRecordRunByVectors(pOut, g_IntelHexForm, dwRowBytes, dwAt, 2, IHEX_DATA, pData + dwDone, dwRun,
                                     dwRowBytes);
        dwDone += dwRun * dwRowBytes;
    }
    return pOut;
}

/* The vector path's S-records: the block's whole rows as one run, then
   the short row that may end it. */
OSTREL_TARGET("ssse3") static char *FormatSRecordRowsByVectors(char *pOut, const unsigned char *pData,
                                                              uint32_t dwAddress, uint32_t dwAddressBytes,
                                                              uint32_t dwBytes, uint32_t dwRowBytes)
{
    uint32_t dwRun = dwBytes / dwRowBytes, dwDone = dwRun * dwRowBytes;
    /* A run for each record type, each with its head's size fixed. */
    if (dwAddressBytes == 2)
        pOut = PutRecordRunByVectors(pOut, SRecordForm('1', 2), 2 + dwRowBytes + 1, dwAddress, 2, NO_TYPE, pData, dwRun,
                                     dwRowBytes);
    else if (dwAddressBytes == 3)
        pOut = PutRecordRunByVectors(pOut, SRecordForm('2', 3), 3 + dwRowBytes + 1, dwAddress, 3, NO_TYPE, pData, dwRun,
                                     dwRowBytes);
    else
        pOut = PutRecordRunByVectors(pOut, SRecordForm('3', 4), 4 + dwRowBytes + 1, dwAddress, 4, NO_TYPE, pData, dwRun,
                                     dwRowBytes);
    return PutSRecordRows(PutRecordByVectors, pOut, pData + dwDone, dwAddress + dwDone, dwAddressBytes,
                          dwBytes - dwDone, dwRowBytes);
}

#endif

size_t FormatIntelHexRows(char *pText, const unsigned char *pData, uint32_t dwAddress, int bImageStart, uint32_t dwBytes,
                          uint32_t dwRowBytes)
{
#if OSTREL_X86_SIMD
    if (ActiveFormatPath() >= FORMAT_PATH_SSSE3)
        return (size_t)(FormatIntelHexRowsByVectors(pText, pData, dwAddress, bImageStart, dwBytes, dwRowBytes) - pText);
#endif
    return (size_t)(PutIntelHexRows(PutRecordByTable, pText, pData, dwAddress, bImageStart, dwBytes, dwRowBytes) - pText);
}

size_t FormatSRecord(char *pText, char chType, uint32_t dwAddress, uint32_t dwAddressBytes, const unsigned char *pData,
                     uint32_t dwBytes)
{
    uint64_t qwHead = RecordHead(dwAddressBytes + dwBytes + 1, dwAddress, dwAddressBytes, NO_TYPE);
    return (size_t)(PutRecordByTable(pText, SRecordForm(chType, dwAddressBytes), qwHead, pData, dwBytes) - pText);
}

size_t FormatSRecordRows(char *pText, const unsigned char *pData, uint32_t dwAddress, uint32_t dwAddressBytes,
                         uint32_t dwBytes, uint32_t dwRowBytes)
{
#if OSTREL_X86_SIMD
    if (ActiveFormatPath() >= FORMAT_PATH_SSSE3)
        return (size_t)(FormatSRecordRowsByVectors(pText, pData, dwAddress, dwAddressBytes, dwBytes, dwRowBytes) -
                        pText);
#endif
    return (size_t)(PutSRecordRows(PutRecordByTable, pText, pData, dwAddress, dwAddressBytes, dwBytes, dwRowBytes) -
                    pText);
}

}  // namespace ostrel
