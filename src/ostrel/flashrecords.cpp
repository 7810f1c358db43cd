/*
 * flashrecords.cpp: the records of the converter's flash files.
 */
#include "ostrel/flashrecords.h"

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
static char *PutHexBytes(char *pOut, const unsigned char *pData, uint32_t dwBytes, uint32_t *pdwSum)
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

/* Writes the dwBytes low bytes of dwValue, most significant first, as
   digits, and adds them to *pdwSum; returns where the text ends. */
static char *PutHexValue(char *pOut, uint32_t dwValue, uint32_t dwBytes, uint32_t *pdwSum)
{
    unsigned char bBytes[4];
    for (uint32_t i = 0; i < dwBytes; i++)
        bBytes[i] = (unsigned char)(dwValue >> (8 * (dwBytes - 1 - i)));
    return PutHexBytes(pOut, bBytes, dwBytes, pdwSum);
}

/* Ends a record: its checksum's digits, then CR LF. */
static char *PutRecordEnd(char *pOut, uint32_t dwChecksum)
{
    memcpy(pOut, g_HexPairs.chText[dwChecksum & 0xFF], 2);
    pOut[2] = '\r';
    pOut[3] = '\n';
    return pOut + 4;
}

/* One Intel HEX record of type bType with the 16-bit address wAddress. */
static char *PutIntelHexRecord(char *pOut, uint32_t bType, uint32_t wAddress, const unsigned char *pData, uint32_t dwBytes)
{
    uint32_t dwSum = 0;
    *pOut++ = ':';
    pOut = PutHexValue(pOut, dwBytes, 1, &dwSum);
    pOut = PutHexValue(pOut, wAddress, 2, &dwSum);
    pOut = PutHexValue(pOut, bType, 1, &dwSum);
    pOut = PutHexBytes(pOut, pData, dwBytes, &dwSum);
    return PutRecordEnd(pOut, 0u - dwSum);
}

enum { IHEX_DATA = 0x00, IHEX_LINEAR_ADDRESS = 0x04, SEGMENT_SPAN = 0x10000 };

const char g_szIntelHexEnd[] = ":00000001FF\r\n";

/* A data record at dwAddress, after the extended linear address record
   that gives its upper 16 bits where it needs one. */
static char *PutIntelHexData(char *pOut, uint32_t dwAddress, int bWithAddress, const unsigned char *pData, uint32_t dwBytes)
{
    if (bWithAddress)
    {
        const unsigned char bUpper[2] = {(unsigned char)(dwAddress >> 24), (unsigned char)(dwAddress >> 16)};
        pOut = PutIntelHexRecord(pOut, IHEX_LINEAR_ADDRESS, 0, bUpper, 2);
    }
    return PutIntelHexRecord(pOut, IHEX_DATA, dwAddress & 0xFFFF, pData, dwBytes);
}

size_t FormatIntelHexRows(char *pText, const unsigned char *pData, uint32_t dwAddress, int bImageStart, uint32_t dwBytes,
                          uint32_t dwRowBytes)
{
    char *pOut = pText;
    int bFirst = bImageStart;
    for (uint32_t dwDone = 0; dwDone < dwBytes;)
    {
        uint32_t dwRow = dwBytes - dwDone < dwRowBytes ? dwBytes - dwDone : dwRowBytes;
        uint32_t dwAt = dwAddress + dwDone;
        /* The bytes up to the next 64 KiB boundary, then those after it. */
        uint32_t dwToBoundary = SEGMENT_SPAN - (dwAt & 0xFFFF);
        uint32_t dwBefore = dwRow < dwToBoundary ? dwRow : dwToBoundary;
        int bNewSegment = bFirst ? (dwAt >> 16) != 0 : (dwAt & 0xFFFF) == 0;
        pOut = PutIntelHexData(pOut, dwAt, bNewSegment, pData + dwDone, dwBefore);
        if (dwBefore < dwRow)
            pOut = PutIntelHexData(pOut, dwAt + dwBefore, 1, pData + dwDone + dwBefore, dwRow - dwBefore);
        bFirst = 0;
        dwDone += dwRow;
    }
    return (size_t)(pOut - pText);
}

size_t FormatSRecord(char *pText, char chType, uint32_t dwAddress, uint32_t dwAddressBytes, const unsigned char *pData,
                     uint32_t dwBytes)
{
    uint32_t dwSum = 0;
    char *pOut = pText;
    *pOut++ = 'S';
    *pOut++ = chType;
    pOut = PutHexValue(pOut, dwAddressBytes + dwBytes + 1, 1, &dwSum);
    pOut = PutHexValue(pOut, dwAddress, dwAddressBytes, &dwSum);
    pOut = PutHexBytes(pOut, pData, dwBytes, &dwSum);
    pOut = PutRecordEnd(pOut, ~dwSum);
    return (size_t)(pOut - pText);
}

size_t FormatSRecordRows(char *pText, const unsigned char *pData, uint32_t dwAddress, uint32_t dwAddressBytes,
                         uint32_t dwBytes, uint32_t dwRowBytes)
{
    /* S1, S2 and S3 have 2, 3 and 4 address bytes. */
    const char chType = (char)('1' + (dwAddressBytes - 2));
    size_t nLength = 0;
    for (uint32_t dwDone = 0; dwDone < dwBytes;)
    {
        uint32_t dwRow = dwBytes - dwDone < dwRowBytes ? dwBytes - dwDone : dwRowBytes;
        nLength += FormatSRecord(pText + nLength, chType, dwAddress + dwDone, dwAddressBytes, pData + dwDone, dwRow);
        dwDone += dwRow;
    }
    return nLength;
}

}  // namespace ostrel
