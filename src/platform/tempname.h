/*
 * tempname.h: the random part of a temporary output's name, the same on
 * every system, so that the platform files draw it from one generator.
 */
#ifndef PLATFORM_TEMPNAME_H
#define PLATFORM_TEMPNAME_H

/* Letters and digits in a suffix, and how many suffixes a platform file
   tries before it gives up on the temporary file. */
enum { TEMP_SUFFIX_LENGTH = 6, TEMP_SUFFIX_TRIES = 100 };

/* Puts the next TEMP_SUFFIX_LENGTH letters and digits (no NUL) into
   pchSuffix, advancing the generator *pqwState, which the caller seeds
   from the clock and its process number. */
void NextTempSuffix(unsigned long long *pqwState, char *pchSuffix);

#endif
