/*
 * main.c: checks the CRC-32 that ostrel appended to the embedded message
 * with the update function that pellik generated. Exits 0 when they agree.
 */
#include <stdio.h>

#include "crc32.h"
#include "message.h"

int main(void)
{
    unsigned long dwStored = 0;
    unsigned long dwComputed;
    int i;

    /* The CRC follows the data area, low byte first. */
    for (i = 0; i < MESSAGE_CRC_SIZE; i++)
        dwStored |= (unsigned long)g_chMessage[MESSAGE_DATA_SIZE + i] << (8 * i);

    /* ostrel was given the start value 0xFFFFFFFF in normal form; CRC-32 is a
       reflected model, so the function starts from its reflection, which for
       0xFFFFFFFF is the same value. Neither applies the final XOR. The
       function's type may be wider than 32 bits: compare the low 32. */
    dwComputed = Crc32_Update(0xFFFFFFFFUL, g_chMessage, MESSAGE_DATA_SIZE) & 0xFFFFFFFFUL;

    printf("%d bytes, CRC-32 register 0x%08lX, stored 0x%08lX: %s\n", MESSAGE_DATA_SIZE,
           dwComputed, dwStored, dwComputed == dwStored ? "match" : "MISMATCH");
    return dwComputed == dwStored ? 0 : 1;
}
