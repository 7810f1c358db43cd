/*
 * crc_fold.cpp: carry-less multiplication folding for the reflected 32-bit
 * models. The data is read in 16-byte lanes; each lane, multiplied by
 * x^D mod P, is added onto the lane D bits further on, which leaves the
 * whole input's remainder unchanged. What is left in the end is one lane
 * with the same CRC as everything before it, which the table engine
 * finishes. The folding constants are plain arithmetic and built with the
 * table on every processor.
 */
#define OSTREL_WANT_SIMD
#include "compiler.h"
#include "crc_internal.h"

/* x^n mod P for P = x^32 + dwPoly, in normal form. */
static uint32_t PowerOfXModP(unsigned n, uint32_t dwPoly)
{
    uint32_t dwRem = 1;
    for (unsigned i = 0; i < n; i++)
        dwRem = (dwRem & 0x80000000u) != 0 ? (dwRem << 1) ^ dwPoly : dwRem << 1;
    return dwRem;
}

/* The two constants of a fold over nBits bits. */
static void MakeFoldPair(unsigned nBits, uint32_t dwPoly, uint64_t *pqwPair)
{
    pqwPair[0] = (uint64_t)CRC_Reflect(PowerOfXModP(nBits + 32, dwPoly), 32) << 1;
    pqwPair[1] = (uint64_t)CRC_Reflect(PowerOfXModP(nBits - 32, dwPoly), 32) << 1;
}

void CRC_MakeFoldKeys(uint32_t dwPoly, CRC_FoldKeys *pKeys)
{
    MakeFoldPair(128, dwPoly, pKeys->qwFold128);
    MakeFoldPair(512, dwPoly, pKeys->qwFold512);
    MakeFoldPair(2048, dwPoly, pKeys->qwFold2048);
}

#if OSTREL_X86_SIMD

int CRC_CpuHasEngine(int nEngine)
{
    switch (nEngine)
    {
    case CRC_ENGINE_BYTE:
    case CRC_ENGINE_SLICE:
        return 1;
    case CRC_ENGINE_CLMUL:
        return OSTREL_CPU_HAS("sse2") && OSTREL_CPU_HAS("pclmul");
    case CRC_ENGINE_VCLMUL:
        return OSTREL_CPU_HAS("avx512f") && OSTREL_CPU_HAS("vpclmulqdq") && OSTREL_CPU_HAS("pclmul");
    default:
        return 0;
    }
}

#define CRC_TARGET_CLMUL OSTREL_TARGET("sse2,pclmul")
#define CRC_TARGET_VCLMUL OSTREL_TARGET("sse2,pclmul,avx512f,vpclmulqdq")

CRC_TARGET_CLMUL static inline __m128i LoadLane(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

CRC_TARGET_CLMUL static inline __m128i KeyPair(const uint64_t *pqwPair)
{
    return _mm_set_epi64x((long long)pqwPair[1], (long long)pqwPair[0]);
}

/* The lane x carried over the fold whose constants are in xKeys. */
CRC_TARGET_CLMUL static inline __m128i FoldLane(__m128i x, __m128i xKeys)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, xKeys, 0x00), _mm_clmulepi64_si128(x, xKeys, 0x11));
}

/* Folds the lanes left after x (nLength bytes, a multiple of 16) into it
   one at a time and stores the remainder. */
CRC_TARGET_CLMUL static inline void FinishLanes(__m128i x, const unsigned char *p, size_t nLength,
                                                const CRC_FoldKeys *pKeys, unsigned char *pRemainder)
{
    __m128i xKeys = KeyPair(pKeys->qwFold128);
    for (; nLength >= 16; p += 16, nLength -= 16)
        x = _mm_xor_si128(FoldLane(x, xKeys), LoadLane(p));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pRemainder), x);
}

CRC_TARGET_CLMUL void CRC_FoldClmul(uint32_t dwReg, const unsigned char *p, size_t nLength,
                                    const CRC_FoldKeys *pKeys, unsigned char *pRemainder)
{
    /* Four lanes in flight hide the multiplier's latency. */
    __m128i x0 = _mm_xor_si128(LoadLane(p), _mm_cvtsi32_si128((int)dwReg));
    __m128i x1 = LoadLane(p + 16), x2 = LoadLane(p + 32), x3 = LoadLane(p + 48);
    p += 64;
    nLength -= 64;
    __m128i xKeys = KeyPair(pKeys->qwFold512);
    for (; nLength >= 64; p += 64, nLength -= 64)
    {
        x0 = _mm_xor_si128(FoldLane(x0, xKeys), LoadLane(p));
        x1 = _mm_xor_si128(FoldLane(x1, xKeys), LoadLane(p + 16));
        x2 = _mm_xor_si128(FoldLane(x2, xKeys), LoadLane(p + 32));
        x3 = _mm_xor_si128(FoldLane(x3, xKeys), LoadLane(p + 48));
    }
    xKeys = KeyPair(pKeys->qwFold128);
    x1 = _mm_xor_si128(x1, FoldLane(x0, xKeys));
    x2 = _mm_xor_si128(x2, FoldLane(x1, xKeys));
    x3 = _mm_xor_si128(x3, FoldLane(x2, xKeys));
    FinishLanes(x3, p, nLength, pKeys, pRemainder);
}

CRC_TARGET_VCLMUL static inline __m512i LoadLanes(const unsigned char *p)
{
    return _mm512_loadu_si512(p);
}

CRC_TARGET_VCLMUL static inline __m512i KeyPairs(const uint64_t *pqwPair)
{
    return _mm512_maskz_broadcast_i32x4((__mmask16)0xFFFF, KeyPair(pqwPair));
}

/* Each of the four lanes of x carried over the fold of zKeys onto those of
   zLanes: the two products and the lanes summed in one instruction. */
CRC_TARGET_VCLMUL static inline __m512i FoldOntoLanes(__m512i x, __m512i zKeys, __m512i zLanes)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, zKeys, 0x00), _mm512_clmulepi64_epi128(x, zKeys, 0x11),
                                     zLanes, 0x96);
}

/* The same onto the 64 bytes at p. */
CRC_TARGET_VCLMUL static inline __m512i FoldOnto(__m512i x, __m512i zKeys, const unsigned char *p)
{
    return FoldOntoLanes(x, zKeys, LoadLanes(p));
}

/* The four lanes of x folded into its last one. */
CRC_TARGET_VCLMUL static inline __m128i FoldFourLanes(__m512i x, const CRC_FoldKeys *pKeys)
{
    __m128i xKeys = KeyPair(pKeys->qwFold128);
    __m128i xLane = _mm512_maskz_extracti32x4_epi32((__mmask8)0xF, x, 0);
    xLane = _mm_xor_si128(_mm512_maskz_extracti32x4_epi32((__mmask8)0xF, x, 1), FoldLane(xLane, xKeys));
    xLane = _mm_xor_si128(_mm512_maskz_extracti32x4_epi32((__mmask8)0xF, x, 2), FoldLane(xLane, xKeys));
    return _mm_xor_si128(_mm512_maskz_extracti32x4_epi32((__mmask8)0xF, x, 3), FoldLane(xLane, xKeys));
}

CRC_TARGET_VCLMUL void CRC_FoldVclmul(uint32_t dwReg, const unsigned char *p, size_t nLength,
                                      const CRC_FoldKeys *pKeys, unsigned char *pRemainder)
{
    /* Four registers of four lanes each in flight. */
    __m512i z0 = _mm512_xor_si512(LoadLanes(p), _mm512_maskz_set1_epi32(1, (int)dwReg));
    __m512i z1 = LoadLanes(p + 64), z2 = LoadLanes(p + 128), z3 = LoadLanes(p + 192);
    const unsigned char *pEnd = p + nLength;
    __m512i zKeys = KeyPairs(pKeys->qwFold2048);
    for (p += 256; pEnd - p >= 256; p += 256)
    {
        z0 = FoldOnto(z0, zKeys, p);
        z1 = FoldOnto(z1, zKeys, p + 64);
        z2 = FoldOnto(z2, zKeys, p + 128);
        z3 = FoldOnto(z3, zKeys, p + 192);
    }
    zKeys = KeyPairs(pKeys->qwFold512);
    z3 = FoldOntoLanes(FoldOntoLanes(FoldOntoLanes(z0, zKeys, z1), zKeys, z2), zKeys, z3);
    for (; pEnd - p >= 64; p += 64)
        z3 = FoldOnto(z3, zKeys, p);
    FinishLanes(FoldFourLanes(z3, pKeys), p, (size_t)(pEnd - p), pKeys, pRemainder);
}

#else

int CRC_CpuHasEngine(int nEngine)
{
    return nEngine == CRC_ENGINE_BYTE || nEngine == CRC_ENGINE_SLICE;
}

void CRC_FoldClmul(uint32_t, const unsigned char *, size_t, const CRC_FoldKeys *, unsigned char *) {}
void CRC_FoldVclmul(uint32_t, const unsigned char *, size_t, const CRC_FoldKeys *, unsigned char *) {}

#endif
