/*
 * crc_internal.h: what the CRC library's own files, tests and benchmarks
 * reach beyond crc.h. The programs include crc.h only.
 */
#ifndef CRC_CRC_INTERNAL_H
#define CRC_CRC_INTERNAL_H

#include <cstddef>
#include <cstdint>

/* The low nWidth bits of dwValue in reverse order; higher bits are dropped. */
uint32_t CRC_Reflect(uint32_t dwValue, unsigned nWidth);

/*
 * The engines CRC_Update chooses from, slowest first. Every engine gives the
 * byte-at-a-time register's result (its low bWidth bits; for reflected
 * models all 32). CRC_Update runs the fastest one that the model built last
 * allows, the processor supports and the limit below admits; inputs too
 * short for an engine go to the next slower one.
 */
enum
{
    CRC_ENGINE_BYTE,   /* one look-up in g_dwCrcTable per byte: any model */
    CRC_ENGINE_SLICE,  /* sixteen tables, sixteen bytes per step: widths 8, 16, 24, 32 */
    CRC_ENGINE_CLMUL,  /* carry-less multiplication folding, 16-byte lanes: reflected 32-bit */
    CRC_ENGINE_VCLMUL, /* the same folding over 64-byte registers (AVX-512) */
    CRC_ENGINE_COUNT
};

/* Test and benchmark hooks: CRC_Update uses no engine above nEngine from now
   on (CRC_ENGINE_COUNT lifts the limit, the default). */
void CRC_LimitEngine(int nEngine);

/* Test hook: 1 keeps CRC_Update on the portable engines, those every
   processor has (the byte table and the slice tables: CRC_LimitEngine at
   CRC_ENGINE_SLICE); 0 gives it back its fastest choice. */
void CRC_ForcePortableEngine(int bForce);

/* The engine CRC_Update uses for long inputs of the model built last, under
   the current limit. */
int CRC_ActiveEngine();

/* A short name of an engine, for benchmark labels. */
const char *CRC_EngineName(int nEngine);

/* The folding constants of one reflected 32-bit model: for a fold over D
   bits, the low word is x^(D+32) mod P and the high word x^(D-32) mod P,
   both reflected and shifted left by one, as the carry-less products need. */
struct CRC_FoldKeys
{
    uint64_t qwFold128[2];  /* one 16-byte lane onto the next */
    uint64_t qwFold512[2];  /* four lanes onto the next four */
    uint64_t qwFold2048[2]; /* four 64-byte registers onto the next four */
};

/* Fills pKeys for the normal-form 32-bit polynomial dwPoly. */
void CRC_MakeFoldKeys(uint32_t dwPoly, CRC_FoldKeys *pKeys);

/* The folding engines: run dwReg and nLength bytes (a multiple of 16, at
   least CRC_CLMUL_MIN or CRC_VCLMUL_MIN) down to 16 bytes whose CRC from a
   zero register is the register after the data, and store them in
   pRemainder. Present where OSTREL_X86_SIMD is 1; called only when the
   processor has the instructions. */
enum
{
    CRC_CLMUL_MIN = 64,
    CRC_VCLMUL_MIN = 256
};
void CRC_FoldClmul(uint32_t dwReg, const unsigned char *pData, size_t nLength, const CRC_FoldKeys *pKeys,
                   unsigned char *pRemainder);
void CRC_FoldVclmul(uint32_t dwReg, const unsigned char *pData, size_t nLength, const CRC_FoldKeys *pKeys,
                    unsigned char *pRemainder);

/* 1 when the running processor has what the engine needs (always for the
   portable engines). */
int CRC_CpuHasEngine(int nEngine);

#endif
