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
    CRC_ENGINE_BYTE,  /* one look-up in g_dwCrcTable per byte: any model */
    CRC_ENGINE_SLICE, /* sixteen tables, sixteen bytes per step: widths 8, 16, 24, 32 */
    CRC_ENGINE_CLMUL, /* carry-less multiplication folding, 16-byte lanes: what the slices serve */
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

/*
 * The folding engine works on the register scaled to 32 bits: a model of
 * width W with polynomial P is run as the 32-bit model with P * x^(32 - W),
 * whose register is the model's own, in the low W bits for the reflected
 * rule and in the high W bits for the normal one. The constants of a fold
 * over D bits are x^(D+32) and x^(D-32) mod P, reflected and shifted left
 * by one, for the reflected rule, and x^D and x^(D+64) mod P for the normal
 * one: each pair multiplies the low and high halves of a lane.
 */
struct CRC_FoldKeys
{
    uint64_t qwFold128[2]; /* one 16-byte lane onto the next */
    uint64_t qwFold512[2]; /* four lanes onto the next four */
    int bReflected;        /* 1: lanes are read low byte first, as the reflected rule takes them */
};

/* Fills pKeys for the 32-bit polynomial dwPoly (normal form, x^32 left
   out) of the given rule. */
void CRC_MakeFoldKeys(uint32_t dwPoly, int bReflected, CRC_FoldKeys *pKeys);

/* The folding engine: runs the scaled register dwReg (for the normal rule
   its top byte is the one the next data byte meets) and nLength bytes (a
   multiple of 16, at least CRC_CLMUL_MIN) down to 16 bytes whose CRC from a
   zero register is the register after the data, and stores them in
   pRemainder. Present where OSTREL_X86_SIMD is 1; called only when the
   processor has the instructions. */
enum { CRC_CLMUL_MIN = 64 };
void CRC_FoldClmul(uint32_t dwReg, const unsigned char *pData, size_t nLength, const CRC_FoldKeys *pKeys,
                   unsigned char *pRemainder);

/* 1 when the running processor has what the engine needs (always for the
   portable engines). */
int CRC_CpuHasEngine(int nEngine);

#endif
