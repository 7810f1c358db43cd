/*
 * crc_register.cpp: the lookup tables and the CRC register.
 * CRC_PrepareEngine fills a caller's engine with the byte table and, from
 * it, the slice tables and folding constants of the faster engines;
 * CRC_Update runs the engine chosen there. All engines give the same
 * register. The slice and folding engines share one form of it: scaled to
 * 32 bits, as the model with polynomial P * x^(32 - width) has it. The
 * library keeps no state of its own: everything a run reads is in the
 * engine value.
 */
#include "crc/crc.h"
#include "crc/crc_internal.h"

/* How far the normal rule shifts the register to bring its top byte down. */
static unsigned NormalShift(unsigned nWidth)
{
    if (nWidth <= 8)
        return 0;
    if (nWidth <= 16)
        return 8;
    if (nWidth <= 24)
        return 16;
    return 24;
}

/* The fastest engine the model allows on this processor. The slice tables
   and the folding of the normal rule need the register's top byte at a byte
   boundary. */
static int ModelEngine(const CRC_Model *pModel)
{
    if (pModel->bRefIn != pModel->bRefOut || pModel->bWidth < 1 || pModel->bWidth > 32)
        return CRC_ENGINE_BYTE;
    if (!pModel->bRefIn && !(pModel->bWidth % 8 == 0 && pModel->bWidth >= 8 && pModel->bWidth <= 32))
        return CRC_ENGINE_BYTE;
    return CRC_CpuHasEngine(CRC_ENGINE_CLMUL) ? CRC_ENGINE_CLMUL : CRC_ENGINE_SLICE;
}

/* The model's fastest engine, or the limit when that is lower: every engine
   below the model's fastest one serves the model too, and the processor has
   each of them. */
static int ChooseEngine(const CRC_Model *pModel, int nEngineLimit)
{
    int nEngine = ModelEngine(pModel);
    if (nEngine > nEngineLimit)
        nEngine = nEngineLimit;
    return nEngine < CRC_ENGINE_BYTE ? CRC_ENGINE_BYTE : nEngine;
}

const char *CRC_EngineName(int nEngine)
{
    static const char *const szNames[CRC_ENGINE_COUNT] = {"table", "slice-by-16", "clmul"};
    return nEngine >= 0 && nEngine < CRC_ENGINE_COUNT ? szNames[nEngine] : "none";
}

/* The 256 entries of the byte-at-a-time table. */
static void BuildByteTable(const CRC_Model *pModel, uint32_t *pdwTable)
{
    unsigned nWidth = pModel->bWidth;
    uint32_t dwMask = CRC_WidthMask(pModel);
    uint32_t dwPoly, dwTop;
    unsigned nStartShift;
    if (pModel->bRefIn)
    {
        dwPoly = CRC_Reflect(pModel->dwPoly, nWidth);
        dwTop = 1;
        nStartShift = 0;
    }
    else
    {
        dwPoly = pModel->dwPoly;
        dwTop = nWidth >= 1 && nWidth <= 32 ? (uint32_t)1 << (nWidth - 1) : 0;
        nStartShift = NormalShift(nWidth);
    }

    for (uint32_t i = 0; i < 256; i++)
    {
        uint32_t dwReg = i << nStartShift;
        for (int nBit = 0; nBit < 8; nBit++)
        {
            bool bTopSet = (dwReg & dwTop) != 0;
            dwReg = pModel->bRefIn ? dwReg >> 1 : dwReg << 1;
            if (bTopSet)
                dwReg ^= dwPoly;
        }
        pdwTable[i] = dwReg & dwMask;
    }
}

/* The slice tables, from the byte table. */
static void BuildSliceTables(CRC_Engine *pEngine)
{
    int bReflected = pEngine->pModel->bRefIn != 0;
    unsigned nAlign = bReflected ? 0 : 32 - pEngine->pModel->bWidth;
    uint32_t(*pdwSlice)[256] = pEngine->dwSlice;
    for (int i = 0; i < 256; i++)
        pdwSlice[0][i] = pEngine->dwTable[i] << nAlign;
    for (int n = 1; n < CRC_SLICE_BYTES; n++)
        for (int i = 0; i < 256; i++)
        {
            uint32_t dwPrev = pdwSlice[n - 1][i];
            pdwSlice[n][i] = bReflected ? (dwPrev >> 8) ^ pdwSlice[0][dwPrev & 0xFF]
                                        : (dwPrev << 8) ^ pdwSlice[0][dwPrev >> 24];
        }
}

int CRC_PrepareEngine(CRC_Engine *pEngine, const CRC_Model *pModel, int nEngineLimit)
{
    if (pEngine == nullptr || pModel == nullptr)
        return 0;
    pEngine->pModel = pModel;
    pEngine->nEngine = ChooseEngine(pModel, nEngineLimit);
    BuildByteTable(pModel, pEngine->dwTable);
    if (pEngine->nEngine >= CRC_ENGINE_SLICE)
        BuildSliceTables(pEngine);
    if (pEngine->nEngine > CRC_ENGINE_SLICE)
        CRC_MakeFoldKeys(pModel->dwPoly << (32 - pModel->bWidth), pModel->bRefIn, &pEngine->FoldKeys);
    return 1;
}

uint32_t CRC_StartValue(uint32_t dwInit, const CRC_Model *pModel)
{
    if (pModel == nullptr)
        return 0;
    return pModel->bRefIn ? CRC_Reflect(dwInit, pModel->bWidth) : dwInit;
}

/* The byte-at-a-time register: one table look-up per byte. */
static uint32_t UpdateByBytes(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *pData, size_t nLength)
{
    const uint32_t *pdwTable = pEngine->dwTable;
    const unsigned char *pEnd = pData + nLength;
    if (pEngine->pModel->bRefOut)
    {
        while (pData != pEnd)
            dwReg = (dwReg >> 8) ^ pdwTable[(dwReg ^ *pData++) & 0xFF];
    }
    else
    {
        unsigned nShift = NormalShift(pEngine->pModel->bWidth);
        while (pData != pEnd)
            dwReg = (dwReg << 8) ^ pdwTable[((dwReg >> nShift) ^ *pData++) & 0xFF];
    }
    return dwReg;
}

/* Four bytes as a number, the first one lowest or highest. Built from the
   bytes, they need no alignment and mean the same on any processor. */
static inline uint32_t LoadLow(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline uint32_t LoadHigh(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

/* The slice tables as the loops below read them. */
typedef const uint32_t (*SliceTables)[256];

/* The four look-ups of the bytes of dwWord when its lowest byte is the
   step's byte nFirst (0, 4, 8 or 12) and the rule takes bytes low first. */
static inline uint32_t SliceLow(SliceTables pdwSlice, uint32_t dwWord, int nFirst)
{
    return pdwSlice[15 - nFirst][dwWord & 0xFF] ^ pdwSlice[14 - nFirst][(dwWord >> 8) & 0xFF] ^
           pdwSlice[13 - nFirst][(dwWord >> 16) & 0xFF] ^ pdwSlice[12 - nFirst][dwWord >> 24];
}

static inline uint32_t SliceHigh(SliceTables pdwSlice, uint32_t dwWord, int nFirst)
{
    return pdwSlice[15 - nFirst][dwWord >> 24] ^ pdwSlice[14 - nFirst][(dwWord >> 16) & 0xFF] ^
           pdwSlice[13 - nFirst][(dwWord >> 8) & 0xFF] ^ pdwSlice[12 - nFirst][dwWord & 0xFF];
}

/* The reflected rule, sixteen bytes per step. Exact for every 32-bit
   register, the bits above the width included. */
static uint32_t SliceReflected(SliceTables pdwSlice, uint32_t dwReg, const unsigned char *p, size_t nLength)
{
    for (; nLength >= CRC_SLICE_BYTES; p += CRC_SLICE_BYTES, nLength -= CRC_SLICE_BYTES)
        dwReg = SliceLow(pdwSlice, LoadLow(p) ^ dwReg, 0) ^ SliceLow(pdwSlice, LoadLow(p + 4), 4) ^
                SliceLow(pdwSlice, LoadLow(p + 8), 8) ^ SliceLow(pdwSlice, LoadLow(p + 12), 12);
    for (; nLength > 0; nLength--)
        dwReg = (dwReg >> 8) ^ pdwSlice[0][(dwReg ^ *p++) & 0xFF];
    return dwReg;
}

/* The normal rule on the left-aligned register, sixteen bytes per step. */
static uint32_t SliceNormal(SliceTables pdwSlice, uint32_t dwReg, const unsigned char *p, size_t nLength)
{
    for (; nLength >= CRC_SLICE_BYTES; p += CRC_SLICE_BYTES, nLength -= CRC_SLICE_BYTES)
        dwReg = SliceHigh(pdwSlice, LoadHigh(p) ^ dwReg, 0) ^ SliceHigh(pdwSlice, LoadHigh(p + 4), 4) ^
                SliceHigh(pdwSlice, LoadHigh(p + 8), 8) ^ SliceHigh(pdwSlice, LoadHigh(p + 12), 12);
    for (; nLength > 0; nLength--)
        dwReg = (dwReg << 8) ^ pdwSlice[0][(dwReg >> 24) ^ *p++];
    return dwReg;
}

/* The slice loop of the rule, on the register scaled to 32 bits. */
static uint32_t SliceScaled(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *p, size_t nLength,
                            int bReflected)
{
    return bReflected ? SliceReflected(pEngine->dwSlice, dwReg, p, nLength)
                      : SliceNormal(pEngine->dwSlice, dwReg, p, nLength);
}

/* Folding down to one lane, the lane and the rest through the slices. */
static uint32_t FoldScaled(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *p, size_t nLength,
                           int bReflected)
{
    if (nLength < CRC_CLMUL_MIN)
        return SliceScaled(pEngine, dwReg, p, nLength, bReflected);
    size_t nFolded = nLength & ~(size_t)15;
    unsigned char bRemainder[16];
    CRC_FoldClmul(dwReg, p, nFolded, &pEngine->FoldKeys, bRemainder);
    dwReg = SliceScaled(pEngine, 0, bRemainder, sizeof(bRemainder), bReflected);
    return SliceScaled(pEngine, dwReg, p + nFolded, nLength - nFolded, bReflected);
}

/* The slice or folding engine. The reflected register is the scaled one
   as it is, all 32 bits of it; the normal rule's low bWidth bits depend on
   nothing above them, so its register is aligned to the top, run, and
   brought back. */
static uint32_t UpdateScaled(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *p, size_t nLength)
{
    const CRC_Model *pModel = pEngine->pModel;
    int bReflected = pModel->bRefOut != 0;
    unsigned nAlign = bReflected ? 0 : 32 - pModel->bWidth;
    if (!bReflected)
        dwReg = (dwReg & CRC_WidthMask(pModel)) << nAlign;
    dwReg = pEngine->nEngine == CRC_ENGINE_CLMUL ? FoldScaled(pEngine, dwReg, p, nLength, bReflected)
                                                 : SliceScaled(pEngine, dwReg, p, nLength, bReflected);
    return dwReg >> nAlign;
}

uint32_t CRC_Update(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *pData, uint32_t dwLength)
{
    if (pEngine == nullptr || pEngine->pModel == nullptr)
        return 0;
    if (dwLength == 0)
        return dwReg;
    if (pEngine->nEngine >= CRC_ENGINE_SLICE)
        return UpdateScaled(pEngine, dwReg, pData, dwLength);
    return UpdateByBytes(pEngine, dwReg, pData, dwLength);
}
