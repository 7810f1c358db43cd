/*
 * flashrecords.h: the lines of the converter's flash files, Intel HEX and
 * Motorola S-record. A record is a line of upper-case hexadecimal digits
 * after its start (':' or 'S' and the type), ending CR LF, with a checksum
 * over its count, address and data: in Intel HEX the two's complement of
 * their sum's low byte, in S-records the ones' complement. The record
 * formatters take the row text's paths (rowtext.h: FORMAT_PATH_TABLE,
 * FORMAT_PATH_SSSE3), LimitFormatPath limiting both.
 */
#ifndef CONVERTER_FLASHRECORDS_H
#define CONVERTER_FLASHRECORDS_H

#include <cstddef>
#include <cstdint>

namespace ostrel
{

enum
{
    /* An Intel HEX data record's text besides its data: ':', count,
       address, type, checksum, CR LF. */
    IHEX_RECORD_TEXT = 13,
    /* An S-record's text besides its data at its widest (S3): 'S', type,
       count, address, checksum, CR LF. */
    SREC_RECORD_TEXT = 16,
    /* The most text a data byte makes: a row of one value in S3 records. */
    FLASH_TEXT_PER_BYTE = SREC_RECORD_TEXT + 2,
    /* The most text beyond that, for rows that do not cross more than one
       64 KiB boundary: the extended address records before the first
       record and at the boundary, and the second record of the split row. */
    FLASH_TEXT_EXTRA = 2 * (IHEX_RECORD_TEXT + 4) + IHEX_RECORD_TEXT,
    /* The most data bytes of one S-record: its count (a byte) covers the
       address, the data and the checksum. */
    SREC_COUNTED_BYTES = 255,
    /* The span of addresses an Intel HEX record's 16-bit address covers:
       no record crosses a boundary of it. */
    IHEX_SEGMENT_BYTES = 0x10000
};

/* Formats the dwBytes values at pData, whose first byte lies at dwAddress,
   as Intel HEX data records of dwRowBytes values (the last row takes what
   is left); a row that crosses a 64 KiB boundary of the addresses is two
   records, split there. An extended linear address record goes before a
   record that starts at such a boundary, and, with bImageStart (pData is
   the image's first byte), before the first one when its upper 16 bits are
   not 0. Returns the number of characters written. The addresses must not
   go beyond 0xFFFFFFFF. */
size_t FormatIntelHexRows(char *pText, const unsigned char *pData, uint32_t dwAddress, int bImageStart, uint32_t dwBytes,
                          uint32_t dwRowBytes);

/* The Intel HEX end-of-file record. */
extern const char g_szIntelHexEnd[];

/* Formats one S-record of type chType ('0' to '9') with the address
   dwAddress in dwAddressBytes bytes (2, 3 or 4) and the dwBytes values at
   pData (at most SREC_COUNTED_BYTES - dwAddressBytes - 1); returns the
   number of characters written. */
size_t FormatSRecord(char *pText, char chType, uint32_t dwAddress, uint32_t dwAddressBytes, const unsigned char *pData,
                     uint32_t dwBytes);

/* Formats the dwBytes values at pData, whose first byte lies at dwAddress,
   as S-record data records with dwAddressBytes address bytes (S1, S2 or
   S3) of dwRowBytes values (the last row takes what is left); returns the
   number of characters written. */
size_t FormatSRecordRows(char *pText, const unsigned char *pData, uint32_t dwAddress, uint32_t dwAddressBytes,
                         uint32_t dwBytes, uint32_t dwRowBytes);

}  // namespace ostrel

#endif
