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
        dwStored |= (unsigned long)message[MESSAGE_DATA_SIZE + i] << (8 * i);

    /* ostrel started the register from the model's start value
       (MESSAGE_CRC_INIT, normal form); the function starts from the same
       value in the register's form, CRC32_START (reflected, as CRC-32 is a
       reflected model). Neither applies the final XOR. The function's type
       may be wider than 32 bits: compare the low 32. */
    dwComputed = crc32_update(CRC32_START, message, MESSAGE_DATA_SIZE) & 0xFFFFFFFFUL;

    printf("%d bytes, CRC-32 register 0x%08lX, stored 0x%08lX: %s\n", MESSAGE_DATA_SIZE,
           dwComputed, dwStored, dwComputed == dwStored ? "match" : "MISMATCH");
    printf("CRC-32 of the message: 0x%08lX\n", (dwComputed ^ CRC32_XOROUT) & 0xFFFFFFFFUL);
    return dwComputed == dwStored ? 0 : 1;
}
