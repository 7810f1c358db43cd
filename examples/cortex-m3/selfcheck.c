/*
 * selfcheck.c: a firmware that checks its own flash image at reset, as a
 * bootloader would before starting it. The image header below stands in
 * flash right after the vector table (lm3s6965.ld puts it at byte 0x40):
 * a magic word and a version, which the compiler writes, then the length
 * and the CRC, which ostrel patches into the raw image after linking.
 *
 * The check: the magic word is there, the length field holds the number of
 * bytes the linker put in flash, and the CRC over those bytes, the CRC's
 * own bytes left out, is the stored one. It prints "ok" or "BAD" and ends
 * the run with status 0 or 1. The ELF file keeps the unpatched header: run
 * the patched image.
 */
#include "imagecrc.h"
#include "semihost.h"

#define IMAGE_MAGIC 0x4B434853UL /* "SHCK" in flash, low byte first */
#define IMAGE_VERSION 1UL

/* The CRC's byte count: its width in bytes. */
#define IMAGE_CRC_SIZE (IMAGECRC_WIDTH / 8)

/* The patched fields are bytes: ostrel writes them in the CRC's byte order
   (IMAGE_HIGH_FIRST: high byte first), which need not be the processor's. */
typedef struct
{
    unsigned long dwMagic;
    unsigned long dwVersion;
    unsigned char chLength[4];
    unsigned char chCrc[4];
} ImageHeader;

/* Volatile: the flash holds other bytes than this initializer once the
   image is patched, so every read must go to the flash. */
__attribute__((section(".image_header"), used)) const volatile ImageHeader g_ImageHeader = {
    IMAGE_MAGIC, IMAGE_VERSION, {0, 0, 0, 0}, {0, 0, 0, 0}};

/* From the linker script: the first byte of flash and the end of what the
   image puts there (the initial values of .data last). */
extern const unsigned char _simage[];
extern const unsigned char _eimage[];

/* The value of the nBytes bytes at pField in the CRC's byte order. */
static unsigned long ReadField(const volatile unsigned char *pField, int nBytes)
{
    unsigned long dwValue = 0;
    int i;

    for (i = 0; i < nBytes; i++)
    {
#ifdef IMAGE_HIGH_FIRST
        dwValue = (dwValue << 8) | pField[i];
#else
        dwValue |= (unsigned long)pField[i] << (8 * i);
#endif
    }
    return dwValue;
}

/* 1 when the image in flash is the one ostrel patched, 0 otherwise. */
static int ImageIntact(void)
{
    const unsigned long dwMask = 0xFFFFFFFFUL >> (32 - IMAGECRC_WIDTH);
    const unsigned long dwCrcOffset = (unsigned long)(g_ImageHeader.chCrc - (const volatile unsigned char *)_simage);
    const unsigned long dwLength = ReadField(g_ImageHeader.chLength, 4);
    unsigned long dwCrc;

    if (g_ImageHeader.dwMagic != IMAGE_MAGIC)
        return 0;
    /* The length says how far the check goes: it must be the image's. */
    if (dwLength != (unsigned long)(_eimage - _simage))
        return 0;

    /* The CRC of the bytes before the CRC's own, continued over the bytes
       after them up to the length: two calls around the stored CRC. The
       function starts from the model's start value in the register's form
       and returns the register, as ostrel stores it. */
    dwCrc = imagecrc_update(IMAGECRC_START, _simage, dwCrcOffset);
    dwCrc = imagecrc_update(dwCrc, _simage + dwCrcOffset + IMAGE_CRC_SIZE,
                            dwLength - dwCrcOffset - IMAGE_CRC_SIZE);

    return (dwCrc & dwMask) == ReadField(g_ImageHeader.chCrc, IMAGE_CRC_SIZE);
}

int main(void)
{
    if (!ImageIntact())
    {
        Semihost_Write("BAD\n");
        return 1;
    }
    Semihost_Write("ok\n");
    return 0;
}
