/*
 * tempname.cpp: temporary-name suffixes from a 64-bit linear congruential
 * generator (no library state, so no other code's random numbers move).
 */
#include "platform/tempname.h"

void NextTempSuffix(unsigned long long *pqwState, char *pchSuffix)
{
    static const char szLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < TEMP_SUFFIX_LENGTH; i++)
    {
        *pqwState = *pqwState * 6364136223846793005ull + 1442695040888963407ull;
        pchSuffix[i] = szLetters[(*pqwState >> 33) % (sizeof(szLetters) - 1)];
    }
}
