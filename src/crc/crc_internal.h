/*
 * crc_internal.h: what the CRC library's own files, tests and benchmarks
 * reach beyond crc.h. The programs include crc.h only.
 */
#ifndef CRC_CRC_INTERNAL_H
#define CRC_CRC_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "crc/crc.h"

/* The low nWidth bits of dwValue in reverse order; higher bits are dropped. */
uint32_t CRC_Reflect(uint32_t dwValue, unsigned nWidth);

/* A short name of an engine, for benchmark labels. */
const char *CRC_EngineName(int nEngine);

/*
 * The folding engine works on the register scaled to 32 bits: a model of
 * width W with polynomial P is run as the 32-bit model with P * x^(32 - W),
 * whose register is the model's own, in the low W bits for the reflected
 * rule and in the high W bits for the normal one. The constants of a fold
 * over D bits are x^(D+32) and x^(D-32) mod P, reflected and shifted left
 * by one, for the reflected rule, and x^D and x^(D+64) mod P for the normal
 * one: each pair multiplies the low and high halves of a lane. They are
 * kept in a CRC_FoldKeys (crc.h), part of the prepared engine.
 */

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
