/* Memory of the LM3S6965 (qemu's lm3s6965evb): 256 KiB flash at 0,
   64 KiB SRAM at 0x20000000. Code, read-only data and the firmware image
   stay in flash; only .data and .bss take RAM. A firmware that checks
   itself has its image header at byte 0x40 of flash, right after the
   vector table (16 words at most), where the build patches its length and
   CRC. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(Reset_Handler)

SECTIONS
{
    .text :
    {
        _simage = .;
        KEEP(*(.vectors))
        . = 0x40;
        KEEP(*(.image_header))
        *(.text*)
        *(.rodata*)
        . = ALIGN(4);
    } > FLASH

    /* The embedded image, in a section of its own. */
    .fw_image :
    {
        . = ALIGN(4);
        KEEP(*(.fw_image))
    } > FLASH

    .data :
    {
        _sdata = .;
        *(.data*)
        . = ALIGN(4);
        _edata = .;
    } > SRAM AT > FLASH
    _sidata = LOADADDR(.data);
    /* The end of the flash contents: the bytes an objcopy to a raw image
       holds from _simage on. */
    _eimage = LOADADDR(.data) + SIZEOF(.data);

    .bss (NOLOAD) :
    {
        _sbss = .;
        *(.bss*)
        *(COMMON)
        . = ALIGN(4);
        _ebss = .;
    } > SRAM

    _estack = ORIGIN(SRAM) + LENGTH(SRAM);
}
