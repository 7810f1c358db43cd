/*
 * compiler.h: the one home of compiler-specific syntax. Everything else in
 * the tools is standard C++; what a compiler adds (checked printf formats,
 * and later intrinsics and target attributes) is spelled here, with an
 * empty or portable fallback for compilers that lack it. It lives in the
 * lowest library so that every layer can include it.
 */
#ifndef CRC_COMPILER_H
#define CRC_COMPILER_H

/* Lets the compiler check a printf-style function's format string (argument
   nFormat) against its arguments (from nFirst on). */
#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_PRINTF_FORMAT(nFormat, nFirst) __attribute__((format(printf, nFormat, nFirst)))
#else
#define OSTREL_PRINTF_FORMAT(nFormat, nFirst)
#endif

#endif
