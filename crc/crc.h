/*
 * crc.h: the catalogue of parametrised CRC models shared by ostrel and pellik,
 * the lookup-table generator and the table-driven register.
 */
#ifndef CRC_CRC_H
#define CRC_CRC_H

#include <cstdint>

/* One catalogue record: the usual parametrised CRC model. */
struct CRC_Model
{
    char szName[96];   /* the name a user types after -ct */
    uint8_t bWidth;    /* register width in bits: 8, 16, 24 or 32 */
    uint32_t dwPoly;   /* generator polynomial, normal (MSB-first) form, top bit omitted */
    uint32_t dwInit;   /* initial register value, always in normal form */
    uint8_t bRefIn;    /* 1: bytes enter least-significant bit first (reflected table) */
    uint8_t bRefOut;   /* 1: the register shifts right per byte (reflected update) */
    uint32_t dwXorOut; /* value XORed into the final register */
    uint32_t dwCheck;  /* CRC of the nine ASCII bytes "123456789" */
};

/* The catalogue's records, the sentinel included: records 1 to 45 are the
   models, record 0 is a sentinel that is never found. */
enum { CRC_RECORD_COUNT = 46 };
extern const CRC_Model g_CRC_Models[CRC_RECORD_COUNT];

/* The working lookup table, filled by CRC_BuildTable. */
extern uint32_t g_dwCrcTable[256];

/* Index (1 to 45) of the model named exactly szName, or 0 when there is none
   (szName may be null). */
int CRC_FindModel(const char *szName);

/*
 * One CRC run is CRC_BuildTable, then CRC_StartValue once, then CRC_Update
 * once per block, each time with the register the previous call returned:
 *
 *     CRC_BuildTable(pModel);
 *     dwReg = CRC_StartValue(dwInit, pModel);
 *     dwReg = CRC_Update(dwReg, pBlock1, dwLen1, pModel);
 *     dwReg = CRC_Update(dwReg, pBlock2, dwLen2, pModel);
 *
 * The result is the register after the last block; it does not depend on how
 * the data is cut into blocks. No final XOR with dwXorOut and no final
 * reflection are applied. For normal-rule models only the low bWidth bits of
 * the register are defined.
 */

/* Fills g_dwCrcTable for pModel and returns 1; returns 0 and leaves the table
   alone when pModel is null. Every entry is masked to the model's width. */
int CRC_BuildTable(const CRC_Model *pModel);

/* The register a run starts from: dwInit (normal form) reflected over the
   width for reflected models, unchanged for the others. 0 without a model. */
uint32_t CRC_StartValue(uint32_t dwInit, const CRC_Model *pModel);

/* Runs dwLength bytes of pData through the register dwReg with the table
   built for pModel and returns the new register; 0 without a model. */
uint32_t CRC_Update(uint32_t dwReg, const unsigned char *pData, uint32_t dwLength,
                    const CRC_Model *pModel);

/* The low bWidth bits set (all 32 for a wider model): the bits of a
   register that carry the CRC. 0 without a model. */
uint32_t CRC_WidthMask(const CRC_Model *pModel);

/* The CRC exactly as the catalogue defines it, from the register after the
   last block: the final XOR applied, cut to the width. With the register
   started from the model's dwInit this is its dwCheck over "123456789".
   0 without a model. */
uint32_t CRC_CatalogueValue(uint32_t dwReg, const CRC_Model *pModel);

#endif
