/*
 * firmware_check.c: the program firmware_targets_test.sh builds for each
 * target, with an array ostrel wrote (its header image.h) and, for the
 * models pellik writes a unit for, that unit (its header crcunit.h).
 *
 * It runs the CRC over the array's data area, with the unit's function
 * or, without a unit (MODEL_BITWISE: the 24-bit model), with the
 * bit-at-a-time function below, applies the model's final XOR and
 * compares the result with the CRC stored after the data, low byte
 * first. It prints one line: "ok" where they agree, "BAD" where not, and
 * "check value wrong" where the function does not give the catalogue's
 * check value MODEL_CHECK over "123456789", so that a wrong function
 * cannot pass for a right one.
 *
 * Written in C90 for every compiler of the test: no line comments, no
 * declarations after statements, no 64-bit type. The targets report
 * through the simulator interface of ucsim (SDCC's 8051 and STM8), the
 * first UART (AVR, which simavr prints) or standard output (the host).
 *
 * Macros from the command line: MODEL_WIDTH, MODEL_CHECK; with
 * MODEL_BITWISE also MODEL_POLY and MODEL_INIT (a normal model: not
 * reflected, no final XOR).
 */
#include "image.h"

#ifdef MODEL_BITWISE
#define CHECK_START MODEL_INIT
#define CHECK_XOROUT 0
#else
#include "crcunit.h"
#define CHECK_START CRCUNIT_START
#define CHECK_XOROUT CRCUNIT_XOROUT
#endif

#if IMAGE_CRC_SIZE * 8 != MODEL_WIDTH
#error "the array's CRC is not as wide as the model"
#endif

#if defined(__SDCC_mcs51) || defined(__SDCC_stm8)
/* ucsim's simulator interface: a command byte written to this place, 'w'
   followed by a byte writes that byte to the interface's output file,
   's' stops the simulation. The test turns it on with -I if=...; on the
   STM8 the address lies in no memory of the chip. */
#if defined(__SDCC_mcs51)
#define SIMIF (*(volatile __xdata unsigned char *)0xFFFF)
#else
#define SIMIF (*(volatile unsigned char *)0x5FFF)
#endif

static void Put(const char *sz)
{
    while (*sz)
    {
        SIMIF = 'w';
        SIMIF = *sz++;
    }
}

static int Finish(int bOk)
{
    (void)bOk;
    SIMIF = 's';
    for (;;)
    {
    }
}

#elif defined(__AVR__)
#include <avr/io.h>
#include <avr/interrupt.h>
#include <avr/sleep.h>

static void Put(const char *sz)
{
    UCSR0B = 1 << TXEN0;
    while (*sz)
    {
        while (!(UCSR0A & (1 << UDRE0)))
        {
        }
        UDR0 = *sz++;
    }
}

/* Once the last byte has left the UART, sleeping with interrupts off
   ends simavr's run (and a chip's, for good). */
static int Finish(int bOk)
{
    while (!(UCSR0A & (1 << TXC0)))
    {
    }
    cli();
    sleep_cpu();
    return bOk ? 0 : 1;
}

#else
#include <stdio.h>

static void Put(const char *sz)
{
    fputs(sz, stdout);
}

static int Finish(int bOk)
{
    return fflush(stdout) == 0 && bOk ? 0 : 1;
}
#endif

static unsigned char g_chCheck[9] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};

/* The register's low MODEL_WIDTH bits (the mask made without a shift by
   32, which a 32-bit long does not have). */
static unsigned long Mask(unsigned long dwValue)
{
    return dwValue & (((1UL << (MODEL_WIDTH - 1)) << 1) - 1);
}

#ifdef MODEL_BITWISE
/* The register of a normal model over nLength bytes, one bit at a time. */
static unsigned long Run(unsigned long dwRegister, unsigned char *pData, unsigned int nLength)
{
    unsigned long dwTop = 1UL << (MODEL_WIDTH - 1);
    int nBit;

    while (nLength--)
    {
        dwRegister ^= (unsigned long)*pData++ << (MODEL_WIDTH - 8);
        for (nBit = 0; nBit < 8; nBit++)
            dwRegister = Mask(dwRegister & dwTop ? (dwRegister << 1) ^ MODEL_POLY : dwRegister << 1);
    }
    return dwRegister;
}
#else
static unsigned long Run(unsigned long dwRegister, unsigned char *pData, unsigned int nLength)
{
    return CRC_Make(dwRegister, pData, nLength);
}
#endif

/* The model's CRC over nLength bytes, final XOR applied. */
static unsigned long Crc(unsigned char *pData, unsigned int nLength)
{
    return Mask(Run(CHECK_START, pData, nLength) ^ CHECK_XOROUT);
}

int main(void)
{
    unsigned long dwStored = 0;
    int i;

    if (Crc(g_chCheck, sizeof(g_chCheck)) != MODEL_CHECK)
    {
        Put("check value wrong\n");
        return Finish(0);
    }
    for (i = IMAGE_CRC_SIZE - 1; i >= 0; i--)
        dwStored = dwStored << 8 | g_chData[IMAGE_DATA_SIZE + i];
    if (Crc(g_chData, IMAGE_DATA_SIZE) != dwStored)
    {
        Put("BAD\n");
        return Finish(0);
    }
    Put("ok\n");
    return Finish(1);
}
