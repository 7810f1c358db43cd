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

/* The catalogue: CRC_MODEL_COUNT models, in the order of the CRC help page. */
enum { CRC_MODEL_COUNT = 45 };
extern const CRC_Model g_CRC_Models[CRC_MODEL_COUNT];

/* Looks up the model named exactly szName: 1 with *ppModel set to its
   record, 0 with *ppModel left alone when there is none (szName may be
   null). */
int CRC_FindModel(const char *szName, const CRC_Model **ppModel);

/*
 * The engines CRC_Update chooses from, slowest first. Every engine gives the
 * byte-at-a-time register's result (its low bWidth bits; for reflected
 * models all 32). CRC_PrepareEngine picks the fastest one that the model
 * allows, the processor supports and the caller's limit admits; inputs too
 * short for an engine go to the next slower one. CRC_NO_ENGINE_LIMIT
 * admits them all: the programs pass it, tests and benchmarks a lower one.
 */
enum
{
    CRC_ENGINE_BYTE,  /* one look-up in the byte table per byte: any model */
    CRC_ENGINE_SLICE, /* sixteen tables, sixteen bytes per step: widths 8, 16, 24, 32 */
    CRC_ENGINE_CLMUL, /* carry-less multiplication folding, 16-byte lanes: what the slices serve */
    CRC_ENGINE_COUNT,
    CRC_NO_ENGINE_LIMIT = CRC_ENGINE_COUNT
};

/*
 * The constants of the folding engine, for the model's register scaled to
 * 32 bits (crc_internal.h tells how they are made and used).
 */
struct CRC_FoldKeys
{
    uint64_t qwFold128[2]; /* one 16-byte lane onto the next */
    uint64_t qwFold512[2]; /* four lanes onto the next four */
    int bReflected;        /* 1: lanes are read low byte first, as the reflected rule takes them */
};

/*
 * Everything a CRC run reads: the model, its tables and constants and the
 * engine chosen for it. CRC_PrepareEngine fills it; nothing else in the
 * library changes, so engines of several models may be used side by side.
 * It is about 17 KiB: callers keep it in static or automatic storage.
 */
enum { CRC_SLICE_BYTES = 16 };
struct CRC_Engine
{
    const CRC_Model *pModel; /* the model the tables are for; null: not prepared */
    int nEngine;             /* CRC_ENGINE_...: what CRC_Update runs on long inputs */
    uint32_t dwTable[256];   /* the byte-at-a-time table, every entry masked to the width */
    /* Slice tables (CRC_ENGINE_SLICE and above): entry k of table n is entry
       k of dwTable run through n more zero bytes, so sixteen look-ups, one
       per byte, move the register over sixteen bytes at once. For reflected
       models they hold the register as dwTable does; for normal-rule models
       left-aligned in 32 bits (x^(32 - width) times the register), so that
       one loop serves every width. */
    uint32_t dwSlice[CRC_SLICE_BYTES][256];
    CRC_FoldKeys FoldKeys; /* the folding constants (CRC_ENGINE_CLMUL) */
};

/*
 * One CRC run is CRC_PrepareEngine, then CRC_StartValue once, then
 * CRC_Update once per block, each time with the register the previous call
 * returned:
 *
 *     CRC_PrepareEngine(&engine, pModel, CRC_NO_ENGINE_LIMIT);
 *     dwReg = CRC_StartValue(dwInit, pModel);
 *     dwReg = CRC_Update(&engine, dwReg, pBlock1, dwLen1);
 *     dwReg = CRC_Update(&engine, dwReg, pBlock2, dwLen2);
 *
 * The result is the register after the last block; it does not depend on how
 * the data is cut into blocks nor on the engine. No final XOR with dwXorOut
 * and no final reflection are applied. For normal-rule models only the low
 * bWidth bits of the register are defined.
 */

/* Fills *pEngine for pModel, with no engine above nEngineLimit, and returns
   1; returns 0 and leaves *pEngine alone when pModel (or pEngine) is null. */
int CRC_PrepareEngine(CRC_Engine *pEngine, const CRC_Model *pModel, int nEngineLimit);

/* The register a run starts from: dwInit (normal form) reflected over the
   width for reflected models, unchanged for the others. 0 without a model. */
uint32_t CRC_StartValue(uint32_t dwInit, const CRC_Model *pModel);

/* Runs dwLength bytes of pData through the register dwReg with the
   prepared engine and returns the new register; 0 without an engine or
   for one that holds no model (zeroed and never prepared). */
uint32_t CRC_Update(const CRC_Engine *pEngine, uint32_t dwReg, const unsigned char *pData, uint32_t dwLength);

/* The low bWidth bits set (all 32 for a wider model): the bits of a
   register that carry the CRC. 0 without a model. */
uint32_t CRC_WidthMask(const CRC_Model *pModel);

/* The CRC exactly as the catalogue defines it, from the register after the
   last block: the final XOR applied, cut to the width. With the register
   started from the model's dwInit this is its dwCheck over "123456789".
   0 without a model. */
uint32_t CRC_CatalogueValue(uint32_t dwReg, const CRC_Model *pModel);

#endif
