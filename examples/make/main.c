/*
 * main.c: checks the CRC-32 that ostrel appended to message.txt with the
 * function that pellik wrote into crc32.c and prints the greeting. Exits 0
 * when they agree.
 */
#include <stdio.h>

#include "crc32.h"
#include "message.h"
#include "show.h"

int main(void)
{
    unsigned long dwStored = 0;
    unsigned long dwComputed;
    int i;

    /* The CRC follows the data area, low byte first. */
    for (i = 0; i < MESSAGE_CRC_SIZE; i++)
        dwStored |= (unsigned long)message[MESSAGE_DATA_SIZE + i] << (8 * i);

    /* The function starts from the register's start value,
       MESSAGE_CRC_START (MESSAGE_CRC_INIT reflected, as CRC-32 is a
       reflected model), and leaves out the final XOR, as ostrel's register
       form does. Its type may be wider than 32 bits: compare the low 32. */
    dwComputed = crc32_update(MESSAGE_CRC_START, message, MESSAGE_DATA_SIZE) & 0xFFFFFFFFUL;

    printf("%d bytes, CRC-32 register 0x%08lX, stored 0x%08lX: %s\n", MESSAGE_DATA_SIZE, dwComputed,
           dwStored, dwComputed == dwStored ? "match" : "MISMATCH");
    if (!ShowGreeting())
        return 1;
    return dwComputed == dwStored ? 0 : 1;
}
