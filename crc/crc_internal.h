/*
 * crc_internal.h: what the CRC library's own tests and benchmarks reach
 * beyond crc.h. The programs include crc.h only.
 */
#ifndef CRC_CRC_INTERNAL_H
#define CRC_CRC_INTERNAL_H

#include <cstdint>

/* The low nWidth bits of dwValue in reverse order; higher bits are dropped. */
uint32_t CRC_Reflect(uint32_t dwValue, unsigned nWidth);

#endif
