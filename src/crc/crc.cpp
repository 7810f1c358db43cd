/*
 * crc.cpp: the CRC model catalogue, its look-up and bit reflection. The
 * tables and the register are in crc_register.cpp.
 */
#include "crc/crc.h"
#include "crc/crc_internal.h"

#include <cstring>

// Holds the parameters of each CRC model and the small helpers that work from them. CRC_FindModel
// turns a name into a record, CRC_PrepareEngine builds its tables from that record, and
// CRC_CatalogueValue turns the register after the last CRC_Update into the published CRC.
// CRC_Reflect and CRC_WidthMask serve both the table building and the start and end of a run. In
// each row the two reflection flags are equal, which ModelEngine requires before it picks anything
// faster than the byte table.
const CRC_Model g_CRC_Models[CRC_MODEL_COUNT] = {
    {"CRC-8", 8, 0x07, 0x00, 0, 0, 0x00, 0xF4},
    {"CRC-8/CDMA2000", 8, 0x9B, 0xFF, 0, 0, 0x00, 0xDA},
    {"CRC-8/DARC", 8, 0x39, 0x00, 1, 1, 0x00, 0x15},
    {"CRC-8/DVB-S2", 8, 0xD5, 0x00, 0, 0, 0x00, 0xBC},
    {"CRC-8/EBU", 8, 0x1D, 0xFF, 1, 1, 0x00, 0x97},
    {"CRC-8/I-CODE", 8, 0x1D, 0xFD, 0, 0, 0x00, 0x7E},
    {"CRC-8/ITU", 8, 0x07, 0x00, 0, 0, 0x55, 0xA1},
    {"CRC-8/MAXIM", 8, 0x31, 0x00, 1, 1, 0x00, 0xA1},
    {"CRC-8/ROHC", 8, 0x07, 0xFF, 1, 1, 0x00, 0xD0},
    {"CRC-8/WCDMA", 8, 0x9B, 0x00, 1, 1, 0x00, 0x25},
    {"CRC-16/ARC", 16, 0x8005, 0x0000, 1, 1, 0x0000, 0xBB3D},
    {"CRC-16/AUG-CCITT", 16, 0x1021, 0x1D0F, 0, 0, 0x0000, 0xE5CC},
    {"CRC-16/BUYPASS", 16, 0x8005, 0x0000, 0, 0, 0x0000, 0xFEE8},
    {"CRC-16/CCITT-FALSE", 16, 0x1021, 0xFFFF, 0, 0, 0x0000, 0x29B1},
    {"CRC-16/CDMA2000", 16, 0xC867, 0xFFFF, 0, 0, 0x0000, 0x4C06},
    {"CRC-16/DDS-110", 16, 0x8005, 0x800D, 0, 0, 0x0000, 0x9ECF},
    {"CRC-16/DECT-R", 16, 0x0589, 0x0000, 0, 0, 0x0001, 0x007E},
    {"CRC-16/DECT-X", 16, 0x0589, 0x0000, 0, 0, 0x0000, 0x007F},
    {"CRC-16/DNP", 16, 0x3D65, 0x0000, 1, 1, 0xFFFF, 0xEA82},
    {"CRC-16/EN-13757", 16, 0x3D65, 0x0000, 0, 0, 0xFFFF, 0xC2B7},
    {"CRC-16/GENIBUS", 16, 0x1021, 0xFFFF, 0, 0, 0xFFFF, 0xD64E},
    {"CRC-16/MAXIM", 16, 0x8005, 0x0000, 1, 1, 0xFFFF, 0x44C2},
    {"CRC-16/MCRF4XX", 16, 0x1021, 0xFFFF, 1, 1, 0x0000, 0x6F91},
    {"CRC-16/RIELLO", 16, 0x1021, 0xB2AA, 1, 1, 0x0000, 0x63D0},
    {"CRC-16/T10-DIF", 16, 0x8BB7, 0x0000, 0, 0, 0x0000, 0xD0DB},
    {"CRC-16/TELEDISK", 16, 0xA097, 0x0000, 0, 0, 0x0000, 0x0FB3},
    {"CRC-16/TMS37157", 16, 0x1021, 0x89EC, 1, 1, 0x0000, 0x26B1},
    {"CRC-16/USB", 16, 0x8005, 0xFFFF, 1, 1, 0xFFFF, 0xB4C8},
    {"CRC-16/A", 16, 0x1021, 0xC6C6, 1, 1, 0x0000, 0xBF05},
    {"CRC-16/KERMIT", 16, 0x1021, 0x0000, 1, 1, 0x0000, 0x2189},
    {"CRC-16/MODBUS", 16, 0x8005, 0xFFFF, 1, 1, 0x0000, 0x4B37},
    {"CRC-16/X-25", 16, 0x1021, 0xFFFF, 1, 1, 0xFFFF, 0x906E},
    {"CRC-16/XMODEM", 16, 0x1021, 0x0000, 0, 0, 0x0000, 0x31C3},
    {"CRC-24", 24, 0x864CFB, 0xB704CE, 0, 0, 0x000000, 0x21CF02},
    {"CRC-24/FLEXRAY-A", 24, 0x5D6DCB, 0xFEDCBA, 0, 0, 0x000000, 0x7979BD},
    {"CRC-24/FLEXRAY-B", 24, 0x5D6DCB, 0xABCDEF, 0, 0, 0x000000, 0x1F23B8},
    {"CRC-32", 32, 0x04C11DB7, 0xFFFFFFFF, 1, 1, 0xFFFFFFFF, 0xCBF43926},
    {"CRC-32/BZIP2", 32, 0x04C11DB7, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFC891918},
    {"CRC-32C", 32, 0x1EDC6F41, 0xFFFFFFFF, 1, 1, 0xFFFFFFFF, 0xE3069283},
    {"CRC-32D", 32, 0xA833982B, 0xFFFFFFFF, 1, 1, 0xFFFFFFFF, 0x87315576},
    {"CRC-32/MPEG-2", 32, 0x04C11DB7, 0xFFFFFFFF, 0, 0, 0x00000000, 0x0376E6E7},
    {"CRC-32/POSIX", 32, 0x04C11DB7, 0x00000000, 0, 0, 0xFFFFFFFF, 0x765E7680},
    {"CRC-32Q", 32, 0x814141AB, 0x00000000, 0, 0, 0x00000000, 0x3010BF7F},
    {"CRC-32/JAMCRC", 32, 0x04C11DB7, 0xFFFFFFFF, 1, 1, 0x00000000, 0x340BC6D9},
    {"CRC-32/XFER", 32, 0x000000AF, 0x00000000, 0, 0, 0x00000000, 0xBD0BE338},
};

// Compares with strcmp, so case counts: "crc-32" does not find "CRC-32". The record handed back
// lies in the constant table, so it stays valid for the whole run and the caller must not free it.
int CRC_FindModel(const char *szName, const CRC_Model **ppModel)
{
    if (szName == nullptr)
        return 0;
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
        if (strcmp(g_CRC_Models[i].szName, szName) == 0)
        {
            *ppModel = &g_CRC_Models[i];
            return 1;
        }
    return 0;
}

// Bits leave dwValue from the bottom and enter dwResult from the bottom, so the first one taken
// ends up highest. With 0x07 and width 8, three passes give 0x07 and five more shift in zeros,
// giving 0xE0. Width 0 gives 0; nWidth must not exceed 32, or the first bits taken are shifted
// out.
uint32_t CRC_Reflect(uint32_t dwValue, unsigned nWidth)
{
    uint32_t dwResult = 0;
    for (unsigned i = 0; i < nWidth; i++)
    {
        dwResult = (dwResult << 1) | (dwValue & 1);
        dwValue >>= 1;
    }
    return dwResult;
}

uint32_t CRC_WidthMask(const CRC_Model *pModel)
{
    // Width 0 must leave here, since the shift below would then be by 32, which is undefined for a
    // 32-bit value.
    if (pModel == nullptr || pModel->bWidth == 0)
        return 0;
    // Width 24 shifts by 8 and gives 0xFFFFFF. Capping the width at 32 keeps the shift count from
    // going negative.
    return 0xFFFFFFFFu >> (32 - (pModel->bWidth > 32 ? 32 : pModel->bWidth));
}

uint32_t CRC_CatalogueValue(uint32_t dwReg, const CRC_Model *pModel)
{
    // The mask is needed because the byte-at-a-time normal rule leaves shifted-out bits above the
    // width. No reflection is needed, as a reflected register already holds its bits in output
    // order. CRC-32 and CRC-32/JAMCRC differ only in this XOR: 0x340BC6D9 ^ 0xFFFFFFFF is
    // 0xCBF43926.
    return pModel != nullptr ? (dwReg ^ pModel->dwXorOut) & CRC_WidthMask(pModel) : 0;
}
