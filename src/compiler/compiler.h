/*
 * compiler.h: the one home of compiler-specific syntax. Everything else in
 * the tools is standard C++; what a compiler adds (checked printf formats,
 * x86 intrinsics, per-function target attributes and the CPU feature query)
 * is spelled here, with an empty or portable fallback for compilers that
 * lack it. It is a header-only target of its own (ostrel_compiler), which the
 * CRC library passes on, so that every layer can include it.
 */
#ifndef COMPILER_COMPILER_H
#define COMPILER_COMPILER_H

/* Lets the compiler check a printf-style function's format string (argument
   nFormat) against its arguments (from nFirst on). */
#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_PRINTF_FORMAT(nFormat, nFirst) __attribute__((format(printf, nFormat, nFirst)))
#else
#define OSTREL_PRINTF_FORMAT(nFormat, nFirst)
#endif

/*
 * x86 vector code. OSTREL_X86_SIMD is 1 where GCC or clang targets x86: then
 * the intrinsics are declared, a function marked OSTREL_TARGET("...") may use
 * the instruction sets named although the rest of the program is built for
 * the baseline processor, and OSTREL_CPU_HAS("feature") asks the running
 * processor (and the operating system, for the wider registers) whether
 * they may be used. Elsewhere OSTREL_X86_SIMD is 0 and the callers keep to
 * their portable code; defining OSTREL_NO_SIMD forces that everywhere. The
 * intrinsics' header is read only by a file that defines OSTREL_WANT_SIMD
 * before including this one.
 */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(OSTREL_NO_SIMD)
#define OSTREL_X86_SIMD 1
#if defined(OSTREL_WANT_SIMD)
#include <immintrin.h>
#endif
#define OSTREL_TARGET(szList) __attribute__((target(szList)))
#define OSTREL_CPU_HAS(szFeature) (__builtin_cpu_init(), __builtin_cpu_supports(szFeature))
#else
#define OSTREL_X86_SIMD 0
#define OSTREL_TARGET(szList)
#define OSTREL_CPU_HAS(szFeature) 0
#endif

#endif
