/*
 * hexdigits.h: the upper-case hexadecimal digits of sixteen bytes at a
 * time, for the vector paths of the row text and the flash records. Read
 * by files that define OSTREL_WANT_SIMD before including
 * "compiler/compiler.h".
 */
#ifndef CONVERTER_HEXDIGITS_H
#define CONVERTER_HEXDIGITS_H

#include "compiler/compiler.h"

#if OSTREL_X86_SIMD

namespace ostrel
{

/* The 32 digits of the sixteen values in xValues, high digit first: the
   first eight values' in the low result, the others' in the high one. Each
   nibble picks its digit from a register of the sixteen digits by a byte
   shuffle. */
OSTREL_TARGET("ssse3") static inline void SplitDigits(__m128i xValues, __m128i *pxLow, __m128i *pxHigh)
{
    const __m128i xHexDigits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i xNibble = _mm_set1_epi8(0x0F);
    __m128i xHigh = _mm_shuffle_epi8(xHexDigits, _mm_and_si128(_mm_srli_epi16(xValues, 4), xNibble));
    __m128i xLow = _mm_shuffle_epi8(xHexDigits, _mm_and_si128(xValues, xNibble));
    *pxLow = _mm_unpacklo_epi8(xHigh, xLow);
    *pxHigh = _mm_unpackhi_epi8(xHigh, xLow);
}

}  // namespace ostrel

#endif

#endif
