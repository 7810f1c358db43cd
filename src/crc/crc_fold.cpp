/*
 * crc_fold.cpp: carry-less multiplication folding for every model the
 * slice tables serve, both rules, any width up to 32. The register is
 * scaled to 32 bits (the model's polynomial times x^(32 - width)), so one
 * engine and one set of constants per model serve every width. The data is
 * read in 16-byte lanes, each taken as a 128-bit polynomial in the order
 * the rule reads its bits (low byte first for the reflected rule, high byte
 * first for the normal one); each lane, multiplied by x^D mod P, is added
 * onto the lane D bits further on, which leaves the whole input's remainder
 * unchanged. What is left in the end is one lane with the same CRC as
 * everything before it, which the slice tables finish. The folding
 * constants are plain arithmetic and built with the table on every
 * processor.
 */
#define OSTREL_WANT_SIMD
#include "compiler/compiler.h"
#include "crc/crc_internal.h"

/* x^n mod P for P = x^32 + dwPoly, in normal form. */
static uint32_t PowerOfXModP(unsigned n, uint32_t dwPoly)
{
    uint32_t dwRem = 1;
    for (unsigned i = 0; i < n; i++)
        dwRem = (dwRem & 0x80000000u) != 0 ? (dwRem << 1) ^ dwPoly : dwRem << 1;
    return dwRem;
}

/* The two constants of a fold over nBits bits: the first multiplies the
   lane's low 64 bits, the second its high 64. In the reflected order the
   product of two reflected factors comes out one bit low, which the shift
   by one makes up for. */
static void MakeFoldPair(unsigned nBits, uint32_t dwPoly, int bReflected, uint64_t *pqwPair)
{
    if (bReflected)
    {
        pqwPair[0] = (uint64_t)CRC_Reflect(PowerOfXModP(nBits + 32, dwPoly), 32) << 1;
        pqwPair[1] = (uint64_t)CRC_Reflect(PowerOfXModP(nBits - 32, dwPoly), 32) << 1;
    }
    else
    {
        pqwPair[0] = PowerOfXModP(nBits, dwPoly);
        pqwPair[1] = PowerOfXModP(nBits + 64, dwPoly);
    }
}

void CRC_MakeFoldKeys(uint32_t dwPoly, int bReflected, CRC_FoldKeys *pKeys)
{
    MakeFoldPair(128, dwPoly, bReflected, pKeys->qwFold128);
    MakeFoldPair(512, dwPoly, bReflected, pKeys->qwFold512);
    pKeys->bReflected = bReflected;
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
        return OSTREL_CPU_HAS("sse2") && OSTREL_CPU_HAS("ssse3") && OSTREL_CPU_HAS("pclmul");
    default:
        return 0;
    }
}

#define CRC_TARGET_CLMUL OSTREL_TARGET("sse2,ssse3,pclmul")

/* The 16 bytes at p as the rule's 128-bit polynomial: xOrder is the byte
   shuffle that puts them there (none for the reflected rule, the reversal
   for the normal one; each is its own inverse). */
CRC_TARGET_CLMUL static inline __m128i LoadLane(const unsigned char *p, __m128i xOrder)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), xOrder);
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

/* The first lane with the register added onto its first four bytes, where
   the rule meets it: the register's low byte first for the reflected rule,
   its high byte first for the normal one. */
CRC_TARGET_CLMUL static inline __m128i FirstLane(uint32_t dwReg, const unsigned char *p, int bReflected,
                                                 __m128i xOrder)
{
    unsigned char bFirst[16];
    for (int i = 0; i < 16; i++)
        bFirst[i] = p[i];
    for (int i = 0; i < 4; i++)
        bFirst[i] ^= (unsigned char)(dwReg >> (bReflected ? 8 * i : 24 - 8 * i));
    return LoadLane(bFirst, xOrder);
}

CRC_TARGET_CLMUL void CRC_FoldClmul(uint32_t dwReg, const unsigned char *p, size_t nLength,
                                    const CRC_FoldKeys *pKeys, unsigned char *pRemainder)
{
    const __m128i xOrder = pKeys->bReflected ? _mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                                             : _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    /* Four lanes in flight hide the multiplier's latency. */
    __m128i x0 = FirstLane(dwReg, p, pKeys->bReflected, xOrder);
    __m128i x1 = LoadLane(p + 16, xOrder), x2 = LoadLane(p + 32, xOrder), x3 = LoadLane(p + 48, xOrder);
    p += 64;
    nLength -= 64;
    __m128i xKeys = KeyPair(pKeys->qwFold512);
    for (; nLength >= 64; p += 64, nLength -= 64)
    {
        x0 = _mm_xor_si128(FoldLane(x0, xKeys), LoadLane(p, xOrder));
        x1 = _mm_xor_si128(FoldLane(x1, xKeys), LoadLane(p + 16, xOrder));
        x2 = _mm_xor_si128(FoldLane(x2, xKeys), LoadLane(p + 32, xOrder));
        x3 = _mm_xor_si128(FoldLane(x3, xKeys), LoadLane(p + 48, xOrder));
    }
    xKeys = KeyPair(pKeys->qwFold128);
    x1 = _mm_xor_si128(x1, FoldLane(x0, xKeys));
    x2 = _mm_xor_si128(x2, FoldLane(x1, xKeys));
    x3 = _mm_xor_si128(x3, FoldLane(x2, xKeys));
    for (; nLength >= 16; p += 16, nLength -= 16)
        x3 = _mm_xor_si128(FoldLane(x3, xKeys), LoadLane(p, xOrder));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pRemainder), _mm_shuffle_epi8(x3, xOrder));
}

#else

int CRC_CpuHasEngine(int nEngine)
{
    return nEngine == CRC_ENGINE_BYTE || nEngine == CRC_ENGINE_SLICE;
}

void CRC_FoldClmul(uint32_t, const unsigned char *, size_t, const CRC_FoldKeys *, unsigned char *) {}

#endif
