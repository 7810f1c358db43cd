/*
 * image.c: the raw image that ostrel wrote (IMAGE_FILE, given by the
 * build) as the array g_chImage that image.h declares, in the section
 * .fw_image on a 4-byte boundary.
 */
#include "image.h"

__asm__(".section .fw_image, \"a\"\n"
        ".balign 4\n"
        ".global g_chImage\n"
        ".type g_chImage, %object\n"
        "g_chImage:\n"
        ".incbin \"" IMAGE_FILE "\"\n"
        ".size g_chImage, . - g_chImage\n"
        ".previous\n");
