# OstrelCatalogue.cmake: the CRC models that ostrel and pellik know, as the
# CMake functions need them when a project is configured: for each model,
# in the order of the tools' CRC help page, its name as -ct takes it, its
# width in bits, its catalogue start value as the help page's "I:" column
# prints it (lowercase hexadecimal after 0x, no leading zeros), which the
# REGISTER form passes as -ci, and 1 where the model is reflected (bytes
# enter least significant bit first), else 0. Four items a model.
#
# The tools' own table in crc/ is the original: this copy must change with
# it, and the test cmake_catalogue fails where the two differ.
set(OSTREL_CATALOGUE
  # name               width  start       reflected
  CRC-8                8      0x0         0
  CRC-8/CDMA2000       8      0xff        0
  CRC-8/DARC           8      0x0         1
  CRC-8/DVB-S2         8      0x0         0
  CRC-8/EBU            8      0xff        1
  CRC-8/I-CODE         8      0xfd        0
  CRC-8/ITU            8      0x0         0
  CRC-8/MAXIM          8      0x0         1
  CRC-8/ROHC           8      0xff        1
  CRC-8/WCDMA          8      0x0         1
  CRC-16/ARC           16     0x0         1
  CRC-16/AUG-CCITT     16     0x1d0f      0
  CRC-16/BUYPASS       16     0x0         0
  CRC-16/CCITT-FALSE   16     0xffff      0
  CRC-16/CDMA2000      16     0xffff      0
  CRC-16/DDS-110       16     0x800d      0
  CRC-16/DECT-R        16     0x0         0
  CRC-16/DECT-X        16     0x0         0
  CRC-16/DNP           16     0x0         1
  CRC-16/EN-13757      16     0x0         0
  CRC-16/GENIBUS       16     0xffff      0
  CRC-16/MAXIM         16     0x0         1
  CRC-16/MCRF4XX       16     0xffff      1
  CRC-16/RIELLO        16     0xb2aa      1
  CRC-16/T10-DIF       16     0x0         0
  CRC-16/TELEDISK      16     0x0         0
  CRC-16/TMS37157      16     0x89ec      1
  CRC-16/USB           16     0xffff      1
  CRC-16/A             16     0xc6c6      1
  CRC-16/KERMIT        16     0x0         1
  CRC-16/MODBUS        16     0xffff      1
  CRC-16/X-25          16     0xffff      1
  CRC-16/XMODEM        16     0x0         0
  CRC-24               24     0xb704ce    0
  CRC-24/FLEXRAY-A     24     0xfedcba    0
  CRC-24/FLEXRAY-B     24     0xabcdef    0
  CRC-32               32     0xffffffff  1
  CRC-32/BZIP2         32     0xffffffff  0
  CRC-32C              32     0xffffffff  1
  CRC-32D              32     0xffffffff  1
  CRC-32/MPEG-2        32     0xffffffff  0
  CRC-32/POSIX         32     0x0         0
  CRC-32Q              32     0x0         0
  CRC-32/JAMCRC        32     0xffffffff  1
  CRC-32/XFER          32     0x0         0
)
