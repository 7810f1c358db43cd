/*
 * startup.c: the vector table and reset handler of the firmware, and the
 * semihosting calls it ends with. Under qemu -semihosting the exit call
 * ends the emulator: status 0 for a normal exit, 1 otherwise.
 */
#include "semihost.h"

/* From the linker script. The stack's top is declared as a function so
   that it can stand in the table of handlers without a cast. */
extern unsigned long _sidata, _sdata, _edata, _sbss, _ebss;
extern void _estack(void);

int main(void);
void Reset_Handler(void);
static void Fault_Handler(void);

/* A fault ends the run as a failure instead of hanging. */
static void Fault_Handler(void)
{
    Semihost_Write("fault\n");
    Semihost_Exit(0);
}

__attribute__((section(".vectors"), used)) void (*const g_pfnVectors[])(void) = {
    _estack,       /* initial stack pointer */
    Reset_Handler, /* reset */
    Fault_Handler, /* NMI */
    Fault_Handler, /* hard fault */
    Fault_Handler, /* memory management fault */
    Fault_Handler, /* bus fault */
    Fault_Handler, /* usage fault */
};

void Semihost_Write(const char *szText)
{
    register unsigned long dwOperation __asm__("r0") = 0x04; /* SYS_WRITE0 */
    register const char *pArgument __asm__("r1") = szText;
    __asm__ volatile("bkpt 0xAB" : "+r"(dwOperation) : "r"(pArgument) : "memory");
}

void Semihost_Exit(int bSuccess)
{
    register unsigned long dwOperation __asm__("r0") = 0x18; /* SYS_EXIT */
    /* ADP_Stopped_ApplicationExit, or ADP_Stopped_RunTimeErrorUnknown. */
    register unsigned long dwReason __asm__("r1") = bSuccess ? 0x20026UL : 0x20023UL;
    __asm__ volatile("bkpt 0xAB" : "+r"(dwOperation) : "r"(dwReason) : "memory");
    for (;;)
        ;
}

/* Copies .data from flash, clears .bss, runs main and ends the run with
   its status. */
void Reset_Handler(void)
{
    unsigned long *pSource = &_sidata;
    unsigned long *pTarget = &_sdata;
    while (pTarget < &_edata)
        *pTarget++ = *pSource++;
    for (pTarget = &_sbss; pTarget < &_ebss; pTarget++)
        *pTarget = 0;
    Semihost_Exit(main() == 0);
}
