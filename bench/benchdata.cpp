/*
 * benchdata.cpp: writes the benchmark's input, SIZE pseudo-random bytes from
 * a fixed seed, so every run and every machine converts the same file.
 *
 *     benchdata SIZE FILE
 */
#include <cstdint>
#include <cstdio>

#include "cmdline/cmdline.h"

enum { CHUNK_BYTES = 65536 };
static unsigned char g_bChunk[CHUNK_BYTES];

/* xorshift64*: a small generator whose stream depends on nothing but the seed. */
static uint64_t NextRandom(uint64_t *pqwState)
{
    uint64_t qwState = *pqwState;
    qwState ^= qwState >> 12;
    qwState ^= qwState << 25;
    qwState ^= qwState >> 27;
    *pqwState = qwState;
    return qwState * 0x2545F4914F6CDD1Dull;
}

static int WriteRandomFile(FILE *pFile, uint32_t dwSize)
{
    uint64_t qwState = 0x9E3779B97F4A7C15ull;
    while (dwSize > 0)
    {
        uint32_t dwChunk = dwSize < (uint32_t)CHUNK_BYTES ? dwSize : (uint32_t)CHUNK_BYTES;
        for (uint32_t i = 0; i < dwChunk; i += 8)
        {
            uint64_t qwValue = NextRandom(&qwState);
            for (uint32_t n = 0; n < 8 && i + n < dwChunk; n++)
                g_bChunk[i + n] = (unsigned char)(qwValue >> (8 * n));
        }
        if (fwrite(g_bChunk, 1, dwChunk, pFile) != dwChunk)
            return 0;
        dwSize -= dwChunk;
    }
    return 1;
}

int main(int argc, char **argv)
{
    uint32_t dwSize = 0;
    if (argc != 3 || !ReadNumber(argv[1], &dwSize))
    {
        fputs("usage: benchdata SIZE FILE\n", stderr);
        return 2;
    }
    FILE *pFile = fopen(argv[2], "wb");
    if (pFile == nullptr)
    {
        perror(argv[2]);
        return 1;
    }
    int bOk = WriteRandomFile(pFile, dwSize);
    if (fclose(pFile) != 0)
        bOk = 0;
    if (!bOk)
    {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
