/*
 * main.c: checks the CRC-32 that ostrel appended to message.txt with the
 * function that pellik wrote into crc32.c. Prints "ok" and exits 0 when
 * they agree, "BAD" and 1 otherwise.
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

    /* The function starts from the register's start value, CRC32_START
       (0xFFFFFFFF reflected, as CRC-32 is a reflected model), and leaves
       out the final XOR, as ostrel's register form does. Its type may be
       wider than 32 bits: compare the low 32. */
    dwComputed = crc32_update(CRC32_START, message, MESSAGE_DATA_SIZE) & 0xFFFFFFFFUL;

    printf("%d bytes, CRC-32 register 0x%08lX, stored 0x%08lX: %s\n", MESSAGE_DATA_SIZE, dwComputed,
           dwStored, dwComputed == dwStored ? "ok" : "BAD");
    return dwComputed == dwStored ? 0 : 1;
}
