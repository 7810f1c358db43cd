/*
 * main.c: checks at reset that the firmware image in flash is intact: the
 * CRC-32 register over its data area (image and 0xFF fill) must equal the
 * CRC that ostrel stored after it, low byte first. Then the settings: the
 * CRC-16/XMODEM register over the whole array, its CRC stored high byte
 * first included, must end at 0.
 */
#include "crc16.h"
#include "crc32.h"
#include "image.h"
#include "semihost.h"
#include "settings.h"

int main(void)
{
    unsigned long dwStored = 0;
    unsigned long dwComputed;
    int i;

    for (i = 0; i < IMAGE_CRC_SIZE; i++)
        dwStored |= (unsigned long)g_chImage[IMAGE_DATA_SIZE + i] << (8 * i);

    /* ostrel started from the model's start value, IMAGE_CRC_INIT; the
       function starts from the same value in the register's form. */
    dwComputed = crc32_update(CRC32_START, g_chImage, IMAGE_DATA_SIZE) & 0xFFFFFFFFUL;

    if (dwComputed != dwStored)
    {
        Semihost_Write("image CRC-32 mismatch\n");
        return 1;
    }
    Semihost_Write("image CRC-32 intact\n");

    if ((crc16_update(CRC16_START, g_chSettings, SETTINGS_SIZE) & 0xFFFFUL) != 0)
    {
        Semihost_Write("settings CRC-16 mismatch\n");
        return 1;
    }
    Semihost_Write("settings CRC-16 intact\n");
    return 0;
}
