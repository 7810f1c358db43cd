/*
 * main.c: checks the CRC-32 that ostrel appended to message.txt with the
 * function that pellik wrote into crc32.c. Exits 0 when they agree.
 */
#include <stddef.h>
#include <stdio.h>

/* The array itself: its length is known here. */
#include "message.c"

/* From crc32.c. */
unsigned long crc32_update(unsigned long dwIniValue, const unsigned char *lpData, size_t nDataLen);

int main(void)
{
    const size_t nDataSize = sizeof(message) - 4;
    unsigned long dwStored = 0;
    unsigned long dwComputed;
    size_t i;

    /* The CRC follows the data, low byte first. */
    for (i = 0; i < 4; i++)
        dwStored |= (unsigned long)message[nDataSize + i] << (8 * i);

    /* CRC-32 is reflected: the function starts from the reflected start
       value, which for 0xFFFFFFFF is the same. */
    dwComputed = crc32_update(0xFFFFFFFFUL, message, nDataSize) & 0xFFFFFFFFUL;

    printf("%u bytes, CRC-32 register 0x%08lX, stored 0x%08lX: %s\n", (unsigned)nDataSize,
           dwComputed, dwStored, dwComputed == dwStored ? "match" : "MISMATCH");
    return dwComputed == dwStored ? 0 : 1;
}
