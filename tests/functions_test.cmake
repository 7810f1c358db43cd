# functions_test.cmake: what ostrel_add_array(), ostrel_add_crc_table(),
# ostrel_add_image() and ostrel_add_firmware_image() promise a project,
# checked by building small projects against an installed copy of the
# tools. Run by CTest as
#
#   cmake -DSOURCE_DIR=<ostrel sources> -DBUILD_DIR=<ostrel build tree>
#         -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -DCONFIG=<config>
#         -DC_COMPILER=<cc> [-DGCC=<gcc>] [-DCLANG=<clang>] -P functions_test.cmake
#
# - names that do not collide: two arrays and two tables in one program;
# - read-only arrays by default (in a read-only section, not in data),
#   QUALIFIERS "" for a writable one, DATA_QUALIFIERS for the function;
# - the catalogue start value by default, and the header's start, final-XOR
#   and start-value macros, for a reflected model whose start value is not
#   its own reflection (CRC-16/RIELLO): every macro of version 1.1 with the
#   value the catalogue gives, not the tool;
# - CRC_FORM CATALOGUE: the catalogue's CRC, final XOR applied (its check
#   value over "123456789");
# - an empty input;
# - ARRAY_FORM STRING and AUTO (the string form under GCC and Clang):
#   the list form's bytes, fill and CRC; CRC_ORDER HIGH: the CRC high byte
#   first, marked by <NAME>_CRC_HIGH_FIRST, and for a normal model the
#   register over the whole array ending at 0;
# - OBJECT: an array no code refers to is in the linked program (nm),
#   where the static library's is not;
# - ostrel_add_image from another rule's output, included with .incbin:
#   its bytes, fill and CRC; a changed input makes the image again and
#   compiles the object holding the .incbin again (OBJECT_DEPENDS);
# - CRC_OFFSET and LENGTH_OFFSET of an array: the header's macros of the
#   places, the CRC and the length inside the compiled array, checked a
#   bit at a time by the program; no such macro without them;
# - ostrel_add_firmware_image on a host program: the raw image is
#   objcopy's with the gaps filled, the patched image the raw one (padded
#   to SIZE) with the length and the CRC, computed here a bit at a time,
#   for a reflected and a normal model, both byte orders, fields inside
#   and outside the check range; a second build runs nothing, a touched
#   program or a changed option makes the image again;
# - flash files of a program: FORMAT IHEX at the address read from the
#   program and FORMAT SREC with the same address given in decimal, each
#   starting where objcopy's own S-records of the program start and
#   holding the bytes of the binary form (objcopy reads them back); with
#   the Cortex-M cross toolchain, a program with .bss and .data in RAM
#   below flash and debugging sections at 0 starts at flash's start (the
#   load address, not a VMA, not a section without contents), and a
#   BASE_ADDRESS of .data's or .bss's place fails its build naming both;
#   for both programs the address read by readelf (GNU's and LLVM's),
#   where objdump is LLVM's or none, is that address too, and so is a
#   clang project's with the tools CMake gives it (LLVM's);
# - the command lines: CRC_OFFSET, CHECK_BEGIN, CHECK_END and
#   LENGTH_OFFSET reach -cp, -cb, -ce and -lp as written, and a call
#   without them passes the keys of before; a program's image passes
#   objcopy the gap fill; FORMAT reaches -af and the default suffix
#   (.bin, .hex, .srec), BASE_ADDRESS -ba as written, a program's flash
#   file or BASE_ADDRESS gives the step objdump, readelf (either alone
#   where CMake has one) and the address to check (none for a
#   BASE_ADDRESS the tool refuses), and a call without them
#   writes the settings file of before byte for byte;
# - no warning under -Wall -Wextra -Wpedantic -Werror with each compiler,
#   C99 to C17, and no forced position-independent code; no warning of the
#   tools about the CRC's start value either;
# - the options refused when the project is configured, a CRC_INIT wider
#   than the model among them, read as the tools read numbers, with the
#   width from the catalogue's data, and pellik's 24-bit models; a CMake
#   list for an option that takes one value, an image's OUTPUT that is a
#   folder, a program's image without objcopy or without a program
#   target, and one file written by two rules (each pair of the kinds of
#   file that can meet, in either order, across two folders, without case
#   on a Windows host), while files side by side configure;
# - a failing tool: its error line from its standard error, its command
#   line and status, never its help page or other console text; a model
#   name the catalogue does not hold is the tool's to refuse, with no
#   check and no start value added when the project is configured; the
#   tool refusing a bad -cp and a CRC outside the array; a failing objcopy
#   with its own command line and status; a host program's BASE_ADDRESS
#   that is not its address, both named, the tool not run; an objdump
#   and a readelf of which neither gives the load addresses (LLVM's
#   objdump and none, tools that print no sections), what each printed
#   and both variables named, the tool not run;
# - FORMAT none of its values, FORMAT and BASE_ADDRESS given lists,
#   neither CMAKE_OBJDUMP nor CMAKE_READELF where the address is read
#   (either alone will do, and none is needed for the raw image), the
#   flash files' default names claimed.
# WORK_DIR is removed at the end, also after a failure.
cmake_minimum_required(VERSION 3.21)

set(prefix "${WORK_DIR}/prefix")
include("${CMAKE_CURRENT_LIST_DIR}/testlib.cmake")

# Runs a command that must fail and whose output must hold every text of
# the list wanted and none of the list unwanted.
function(run_failing what wanted unwanted)
  run_any(${ARGN})
  if(run_status STREQUAL "0")
    fail("${what} succeeded:\n${run_output}")
  endif()
  foreach(text IN LISTS wanted)
    expect_output(TRUE "${text}" "${what}")
  endforeach()
  foreach(text IN LISTS unwanted)
    if(NOT text STREQUAL "")
      expect_output(FALSE "${text}" "${what}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}")

# The project under test. Every array and table is made once per C
# standard, so that each standard compiles the generated files under the
# strict warnings; the program checks the C99 ones.
set(src "${WORK_DIR}/features")
file(MAKE_DIRECTORY "${src}")
file(WRITE "${src}/check.txt" "123456789")
file(WRITE "${src}/other.txt" "Other image")
file(WRITE "${src}/empty.bin" "")
file(WRITE "${src}/payload.txt" "123456789")
file(WRITE "${src}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(features C)
find_package(ostrel 1.2 REQUIRED)
set(CMAKE_C_EXTENSIONS OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Werror)
foreach(std 99 11 17)
  set(CMAKE_C_STANDARD ${std})
  # Defaults: the array is named after the target, read-only, CRC-32 from
  # the catalogue's start value.
  ostrel_add_array(TARGET check_${std} INPUT check.txt CRC_TYPE CRC-32)
  ostrel_add_array(TARGET other-${std} INPUT other.txt)
  ostrel_add_array(TARGET writable_${std} INPUT other.txt QUALIFIERS "")
  ostrel_add_array(TARGET riello_${std} INPUT check.txt CRC_TYPE CRC-16/RIELLO)
  ostrel_add_array(TARGET empty_${std} INPUT empty.bin)
  ostrel_add_array(TARGET given_${std} INPUT check.txt CRC_TYPE CRC-16/MODBUS CRC_INIT 0
    ARRAY_NAME g_chGiven${std} QUALIFIERS "volatile const")
  ostrel_add_array(TARGET zlib_${std} INPUT check.txt CRC_TYPE CRC-32 CRC_FORM CATALOGUE)
  ostrel_add_array(TARGET riello_cat_${std} INPUT check.txt CRC_TYPE CRC-16/RIELLO CRC_FORM CATALOGUE)
  ostrel_add_array(TARGET octal_${std} INPUT check.txt CRC_TYPE CRC-8 CRC_INIT 010 SIZE 12 FILL 0xA5)
  ostrel_add_crc_table(TARGET crc32_${std} CRC_TYPE CRC-32)
  ostrel_add_crc_table(TARGET riello_table_${std} CRC_TYPE CRC-16/RIELLO)
  ostrel_add_crc_table(TARGET writable_table_${std} CRC_TYPE CRC-16/MODBUS DATA_QUALIFIERS ""
    ARRAY_NAME g_wModbus${std} FUNCTION_NAME Modbus${std}_Update)
  # The forms and byte orders of 1.3, and object libraries.
  ostrel_add_array(TARGET string_${std} INPUT check.txt CRC_TYPE CRC-16/XMODEM SIZE 12 FILL 0x5A
    ARRAY_FORM STRING)
  ostrel_add_array(TARGET auto_${std} INPUT check.txt CRC_TYPE CRC-32 CRC_FORM CATALOGUE
    CRC_ORDER HIGH ARRAY_FORM AUTO)
  ostrel_add_array(TARGET high_${std} INPUT check.txt CRC_TYPE CRC-16/XMODEM CRC_ORDER HIGH
    ARRAY_FORM LIST OBJECT)
  ostrel_add_array(TARGET placed_${std} INPUT other.txt OBJECT ARRAY_FORM STRING)
  ostrel_add_array(TARGET unplaced_${std} INPUT other.txt)
  ostrel_add_crc_table(TARGET xmodem_${std} CRC_TYPE CRC-16/XMODEM OBJECT)
  # The CRC and the length at fixed places, the length inside the range.
  ostrel_add_array(TARGET fields_${std} INPUT check.txt CRC_TYPE CRC-16/XMODEM SIZE 16 FILL 0x5A
    CRC_OFFSET 4 LENGTH_OFFSET 0x8 ARRAY_FORM AUTO)
endforeach()
# The line ends asked for, in each text file a rule writes; the ISO style
# compiled with the pedantic warnings that the generated files are
# otherwise spared (the last switch counts).
ostrel_add_array(TARGET lf_array INPUT check.txt CRC_TYPE CRC-32 LINE_ENDS LF C_STYLE ISO)
ostrel_add_crc_table(TARGET crlf_table CRC_TYPE CRC-16/MODBUS LINE_ENDS CRLF C_STYLE ISO)
ostrel_add_image(TARGET cr_hex INPUT check.txt FORMAT IHEX LINE_ENDS CR)
foreach(iso lf_array crlf_table)
  target_compile_options(${iso} PRIVATE -Wpedantic
    "$<$<C_COMPILER_ID:Clang,AppleClang>:-Wextra-semi;-Wzero-length-array;-Wgnu-empty-initializer>")
endforeach()
# The raw image of another rule's output, included by incbin.c with
# .incbin: the object holding it is compiled again when the image changes.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/payload.bin"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/payload.txt" payload.bin
  DEPENDS payload.txt VERBATIM)
ostrel_add_image(TARGET payload_image INPUT "${CMAKE_CURRENT_BINARY_DIR}/payload.bin"
  SIZE 16 FILL 0xFF CRC_TYPE CRC-32 CRC_FORM CATALOGUE)
get_target_property(image payload_image OSTREL_IMAGE_FILE)
get_target_property(image_header payload_image OSTREL_HEADER_FILE)
if(NOT image STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/payload_image.bin"
   OR NOT image_header STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/payload_image.h")
  message(FATAL_ERROR "the image's properties: '${image}', '${image_header}'")
endif()
set_source_files_properties(incbin.c PROPERTIES OBJECT_DEPENDS "${image}"
  COMPILE_DEFINITIONS "PAYLOAD_IMAGE_FILE=\"${image}\"")
get_target_property(pic check_99 POSITION_INDEPENDENT_CODE)
if(pic)
  message(FATAL_ERROR "the generated library forces position-independent code")
endif()
set(libraries check_99 other-99 writable_99 riello_99 empty_99 given_99 zlib_99 riello_cat_99
  octal_99 crc32_99 riello_table_99 writable_table_99 string_99 auto_99 high_99 placed_99
  unplaced_99 xmodem_99 fields_99)
add_executable(features main.c incbin.c)
target_link_libraries(features PRIVATE ${libraries})
add_dependencies(features payload_image)
target_include_directories(features PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
# The headers in C++ too, under the same warnings, where there is a C++
# compiler.
include(CheckLanguage)
check_language(CXX)
if(CMAKE_CXX_COMPILER)
  enable_language(CXX)
  foreach(std 11 17)
    add_library(headers_cxx${std} OBJECT headers.cpp)
    set_target_properties(headers_cxx${std} PROPERTIES CXX_STANDARD ${std} CXX_EXTENSIONS OFF)
    target_link_libraries(headers_cxx${std} PRIVATE ${libraries})
  endforeach()
endif()
]==])
file(WRITE "${src}/headers.cpp" [==[
// The C99 headers in C++: the declarations link as C, the macros hold the
// catalogue's values.
#include "check_99.h"
#include "crc32_99.h"
#include "empty_99.h"
#include "given_99.h"
#include "riello_table_99.h"
#include "zlib_99.h"

static_assert(CHECK_99_SIZE == 13 && CHECK_99_CRC_INIT == 0xFFFFFFFF, "CRC-32 array macros");
static_assert(CRC32_99_START == 0xFFFFFFFF && CRC32_99_XOROUT == 0xFFFFFFFF, "CRC-32 table macros");
static_assert(RIELLO_TABLE_99_START == 0x554D && RIELLO_TABLE_99_WIDTH == 16, "RIELLO table macros");
static_assert(EMPTY_99_SIZE == 0 && GIVEN_99_CRC_SIZE == 2, "sizes");

unsigned long CheckFromCxx()
{
    return crc32_99_update(CRC32_99_START, zlib_99, ZLIB_99_DATA_SIZE) ^ g_chGiven99[0] ^ check_99[0];
}
]==])
file(WRITE "${src}/incbin.c" [==[
/* The raw image as the array payload_image, in read-only data. */
#include "payload_image.h"

__asm__(".pushsection .rodata\n"
        ".balign 4\n"
        ".globl payload_image\n"
        ".type payload_image, %object\n"
        "payload_image:\n"
        ".incbin \"" PAYLOAD_IMAGE_FILE "\"\n"
        ".size payload_image, . - payload_image\n"
        ".popsection\n");
]==])
file(WRITE "${src}/main.c" [==[
/* Checks the C99 arrays and tables against the catalogue's values. */
#include <stdio.h>

#include "check_99.h"
#include "crc32_99.h"
#include "empty_99.h"
#include "fields_99.h"
#include "given_99.h"
#include "octal_99.h"
#include "other-99.h"
#include "auto_99.h"
#include "high_99.h"
#include "payload_image.h"
#include "string_99.h"
#include "xmodem_99.h"
#include "riello_99.h"
#include "riello_cat_99.h"
#include "riello_table_99.h"
#include "writable_99.h"
#include "writable_table_99.h"
#include "zlib_99.h"

/* Only a high byte first CRC has the macro. */
#if defined(CHECK_99_CRC_HIGH_FIRST) || defined(STRING_99_CRC_HIGH_FIRST)
#error "CRC_HIGH_FIRST without CRC_ORDER HIGH"
#endif

/* The places of the CRC and the length only where they are given. */
#if defined(CHECK_99_CRC_OFFSET) || defined(CHECK_99_CHECK_BEGIN) || defined(CHECK_99_LENGTH_OFFSET)
#error "the fields' macros without CRC_OFFSET or LENGTH_OFFSET"
#endif

/* The include guards of version 1.1. */
#if !defined(OSTREL_CHECK_99_H) || !defined(OSTREL_OTHER_99_H) || !defined(OSTREL_CRC32_99_H)
#error "an include guard is not OSTREL_<NAME>_H"
#endif

static int g_nFailures = 0;

static void Expect(int bOk, const char *szWhat)
{
    if (!bOk)
    {
        printf("FAILED: %s\n", szWhat);
        g_nFailures++;
    }
}

/* The CRC bytes after an array's data area, low byte first. */
static unsigned long StoredCrc(const volatile unsigned char *pData, int nDataSize, int nCrcSize)
{
    unsigned long dwStored = 0;
    int i;
    for (i = 0; i < nCrcSize; i++)
        dwStored |= (unsigned long)pData[nDataSize + i] << (8 * i);
    return dwStored;
}

/* CRC-8 (polynomial 0x07, not reflected, no final XOR) a bit at a time. */
static unsigned char Crc8(unsigned nStart, const unsigned char *pData, int nSize)
{
    unsigned nRegister = nStart;
    int i, nBit;
    for (i = 0; i < nSize; i++)
    {
        nRegister ^= pData[i];
        for (nBit = 0; nBit < 8; nBit++)
            nRegister = (nRegister & 0x80) ? ((nRegister << 1) ^ 0x07) & 0xFF : (nRegister << 1) & 0xFF;
    }
    return (unsigned char)nRegister;
}

/* CRC-16/XMODEM (polynomial 0x1021, not reflected, no final XOR) a bit at
   a time. */
static unsigned Xmodem(unsigned nStart, const unsigned char *pData, int nSize)
{
    unsigned nRegister = nStart;
    int i, nBit;
    for (i = 0; i < nSize; i++)
    {
        nRegister ^= (unsigned)pData[i] << 8;
        for (nBit = 0; nBit < 8; nBit++)
            nRegister = (nRegister & 0x8000) ? ((nRegister << 1) ^ 0x1021) & 0xFFFF : (nRegister << 1) & 0xFFFF;
    }
    return nRegister;
}

/* 1 when the array starts with "123456789". */
static int HoldsCheckText(const unsigned char *pData)
{
    const char *szText = "123456789";
    int i;
    for (i = 0; i < 9; i++)
        if (pData[i] != (unsigned char)szText[i])
            return 0;
    return 1;
}

int main(void)
{
    unsigned long dwCrc32 = crc32_99_update(CRC32_99_START, check_99, CHECK_99_DATA_SIZE);
    unsigned long dwRiello = riello_table_99_update(RIELLO_TABLE_99_START, riello_99, RIELLO_99_DATA_SIZE);
    unsigned short wModbus = Modbus99_Update(0, writable_99, 0);

    Expect(CHECK_99_SIZE == 13 && CHECK_99_DATA_SIZE == 9 && CHECK_99_CRC_SIZE == 4, "CRC-32 sizes");
    Expect(CHECK_99_CRC_INIT == 0xFFFFFFFF, "CRC-32 start value 0xFFFFFFFF");
    Expect(CRC32_99_WIDTH == 32 && CRC32_99_START == 0xFFFFFFFF && CRC32_99_XOROUT == 0xFFFFFFFF,
           "CRC-32 table macros");
    Expect((dwCrc32 & 0xFFFFFFFFUL) == StoredCrc(check_99, CHECK_99_DATA_SIZE, CHECK_99_CRC_SIZE),
           "CRC-32 stored register");
    Expect(((dwCrc32 ^ CRC32_99_XOROUT) & 0xFFFFFFFFUL) == 0xCBF43926UL, "CRC-32 check value");

    /* CRC-16/RIELLO starts from 0xB2AA, 0x554D after reflection. */
    Expect(RIELLO_99_CRC_INIT == 0xB2AA, "RIELLO start value in normal form");
    Expect(RIELLO_TABLE_99_START == 0x554D && RIELLO_TABLE_99_XOROUT == 0 && RIELLO_TABLE_99_WIDTH == 16,
           "RIELLO table macros");
    Expect(dwRiello == StoredCrc(riello_99, RIELLO_99_DATA_SIZE, RIELLO_99_CRC_SIZE),
           "RIELLO stored register");
    Expect((dwRiello ^ RIELLO_TABLE_99_XOROUT) == 0x63D0, "RIELLO check value");

    /* CRC_INIT as given: CRC-16/MODBUS from 0 over the nine bytes. */
    Expect(GIVEN_99_CRC_INIT == 0x0, "given start value");
    Expect(StoredCrc(g_chGiven99, GIVEN_99_DATA_SIZE, GIVEN_99_CRC_SIZE) == 0xBB3D, "given start value's CRC");

    /* CRC-16/MODBUS: reflected, start 0xFFFF (its own reflection), no
       final XOR. */
    Expect(WRITABLE_TABLE_99_WIDTH == 16 && WRITABLE_TABLE_99_START == 0xFFFF && WRITABLE_TABLE_99_XOROUT == 0,
           "MODBUS table macros");

    /* The macros new in 1.2: the source's bytes, the register's start and
       the catalogue's check values. */
    Expect(CHECK_99_SOURCE_SIZE == 9 && OCTAL_99_SOURCE_SIZE == 9 && EMPTY_99_SOURCE_SIZE == 0, "source sizes");
    Expect(CHECK_99_CRC_START == 0xFFFFFFFF && RIELLO_99_CRC_START == 0x554D && OCTAL_99_CRC_START == 0x8,
           "register start values");
    Expect(CRC32_99_CHECK == 0xCBF43926 && RIELLO_TABLE_99_CHECK == 0x63D0 && WRITABLE_TABLE_99_CHECK == 0x4B37,
           "check values");

    /* Two arrays without names of their own are two arrays. */
    Expect(check_99[0] == '1' && other_99[0] == 'O', "separate default names");
    Expect(OTHER_99_SIZE == 11 && OTHER_99_CRC_SIZE == 0, "sizes without CRC");
    Expect(EMPTY_99_SIZE == 0 && EMPTY_99_DATA_SIZE == 0, "empty input");
    Expect(wModbus == 0, "function without data qualifiers");

    /* The catalogue's form: the check values of CRC-32 and CRC-16/RIELLO,
       as zlib's crc32() and every standard routine give them. */
    Expect(ZLIB_99_SIZE == 13 && ZLIB_99_DATA_SIZE == 9 && ZLIB_99_CRC_SIZE == 4, "catalogue form sizes");
    Expect(ZLIB_99_CRC_INIT == 0xFFFFFFFF, "catalogue form start value");
    Expect(StoredCrc(zlib_99, ZLIB_99_DATA_SIZE, ZLIB_99_CRC_SIZE) == 0xCBF43926UL, "CRC-32 catalogue form");
    Expect(RIELLO_CAT_99_CRC_INIT == 0xB2AA, "RIELLO catalogue form start value");
    Expect(StoredCrc(riello_cat_99, RIELLO_CAT_99_DATA_SIZE, RIELLO_CAT_99_CRC_SIZE) == 0x63D0,
           "CRC-16/RIELLO catalogue form");

    /* CRC_INIT 010 is octal 8; the fill counts to the data area. */
    Expect(OCTAL_99_CRC_INIT == 0x8, "octal start value");
    Expect(octal_99[OCTAL_99_DATA_SIZE] == Crc8(8, octal_99, OCTAL_99_DATA_SIZE), "CRC-8 from 8");
    Expect(OCTAL_99_SIZE == 12 && OCTAL_99_DATA_SIZE == 11 && OCTAL_99_CRC_SIZE == 1, "sizes with fill");
    Expect(octal_99[9] == 0xA5 && octal_99[10] == 0xA5, "fill bytes");

    /* The string form: the list form's bytes, fill and CRC. */
    Expect(STRING_99_SIZE == 12 && STRING_99_DATA_SIZE == 10 && STRING_99_CRC_SIZE == 2, "string form sizes");
    Expect(HoldsCheckText(string_99) && string_99[9] == 0x5A, "string form bytes and fill");
    Expect(StoredCrc(string_99, 10, 2) == Xmodem(0, string_99, 10), "string form CRC");
    Expect(xmodem_99_update(XMODEM_99_START, string_99, 10) == Xmodem(0, string_99, 10), "XMODEM table");

    /* High byte first: CRC-32's check value 0xCBF43926, and for the
       normal CRC-16/XMODEM the register over the whole array ends at 0. */
    Expect(AUTO_99_CRC_HIGH_FIRST == 1 && HIGH_99_CRC_HIGH_FIRST == 1, "high byte first macros");
    Expect(HoldsCheckText(auto_99) && auto_99[9] == 0xCB && auto_99[10] == 0xF4 && auto_99[11] == 0x39 &&
               auto_99[12] == 0x26,
           "CRC-32 high byte first");
    Expect(HIGH_99_SIZE == 11 && high_99[9] == 0x31 && high_99[10] == 0xC3, "CRC-16/XMODEM high byte first");
    Expect(Xmodem(0, high_99, HIGH_99_SIZE) == 0, "CRC-16/XMODEM register over the whole array");

    /* The raw image: source, 0xFF fill and CRC-32 (catalogue form, low
       byte first) after them. */
    Expect(PAYLOAD_IMAGE_SIZE == 16 && PAYLOAD_IMAGE_DATA_SIZE == 12 && PAYLOAD_IMAGE_CRC_SIZE == 4,
           "image sizes");
    Expect(payload_image[PAYLOAD_IMAGE_SOURCE_SIZE] == 0xFF && payload_image[PAYLOAD_IMAGE_DATA_SIZE - 1] == 0xFF,
           "image fill");
    Expect(StoredCrc(payload_image, PAYLOAD_IMAGE_DATA_SIZE, PAYLOAD_IMAGE_CRC_SIZE) ==
               ((crc32_99_update(CRC32_99_START, payload_image, PAYLOAD_IMAGE_DATA_SIZE) ^ CRC32_99_XOROUT) &
                0xFFFFFFFFUL),
           "image CRC-32");

    /* CRC_OFFSET and LENGTH_OFFSET: the CRC at byte 4 over the 16 bytes
       without its own 2, low byte first; the length 16 at byte 8, written
       before the CRC. */
    Expect(FIELDS_99_SIZE == 16 && FIELDS_99_DATA_SIZE == 16 && FIELDS_99_CRC_SIZE == 2 &&
               FIELDS_99_CRC_OFFSET == 4 && FIELDS_99_CHECK_BEGIN == 0 && FIELDS_99_CHECK_END == 16 &&
               FIELDS_99_LENGTH_OFFSET == 8,
           "fields' macros");
    Expect(fields_99[3] == '4' && fields_99[6] == '7' && fields_99[7] == '8' && fields_99[12] == 0x5A,
           "fields' source and fill around them");
    Expect(fields_99[8] == 16 && fields_99[9] == 0 && fields_99[10] == 0 && fields_99[11] == 0, "length field");
    Expect(StoredCrc(fields_99, 4, 2) == Xmodem(Xmodem(0, fields_99, 4), fields_99 + 6, 10), "CRC field");

    writable_99[0] = 'W';
    Expect(writable_99[0] == 'W', "writable array");

    if (g_nFailures == 0)
        printf("all checks passed\n");
    return g_nFailures == 0 ? 0 : 1;
}
]==])

# Fails unless every line of the file ends as wanted says: LF, CRLF or CR
# alone. The bytes are read as hexadecimal digits, a blank after each
# byte's two (file(READ) as text drops the CR of a CR LF).
function(expect_line_ends file wanted)
  file(READ "${file}" text HEX)
  string(REGEX REPLACE "(..)" "\\1 " text "${text}")
  string(REGEX MATCHALL "0d 0a " pairs "${text}")
  string(REGEX MATCHALL "0d " returns "${text}")
  string(REGEX MATCHALL "0a " feeds "${text}")
  list(LENGTH pairs pairs)
  list(LENGTH returns returns)
  list(LENGTH feeds feeds)
  set(good FALSE)
  if(wanted STREQUAL "LF" AND returns EQUAL 0 AND feeds GREATER 0)
    set(good TRUE)
  elseif(wanted STREQUAL "CRLF" AND pairs EQUAL returns AND pairs EQUAL feeds AND pairs GREATER 0)
    set(good TRUE)
  elseif(wanted STREQUAL "CR" AND feeds EQUAL 0 AND returns GREATER 0)
    set(good TRUE)
  endif()
  if(NOT good)
    fail("${file}: its lines do not end with ${wanted} alone (${pairs} CR LF, ${returns} CR, "
      "${feeds} LF)")
  endif()
endfunction()

# Each compiler builds and runs the program. The read-only arrays lie in a
# read-only section (nm: r or R), the writable one in data (d or D).
find_program(NM nm)
set(C_COMPILERS "")
foreach(compiler IN ITEMS "${GCC}" "${CLANG}")
  if(compiler)
    list(APPEND C_COMPILERS "${compiler}")
  endif()
endforeach()
if(NOT C_COMPILERS)
  set(C_COMPILERS "${C_COMPILER}")
endif()
set(n 0)
foreach(compiler IN LISTS C_COMPILERS)
  math(EXPR n "${n} + 1")
  set(bin "${WORK_DIR}/features-build-${n}")
  run("configure with ${compiler}" "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${GENERATOR}"
    "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${compiler}" "-DCMAKE_PREFIX_PATH=${prefix}")
  run("build with ${compiler}" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}" --parallel 4)
  # Every rule gives the tool its start value or the catalogue form: no
  # quiet warning about the CRC's start reaches the build's console.
  expect_output(FALSE "ostrel: warning:" "build with ${compiler}")
  set(exe "${bin}/features")
  if(NOT EXISTS "${exe}")
    set(exe "${bin}/${CONFIG}/features")
  endif()
  run("the program built with ${compiler}" "${exe}")
  foreach(file_ends "ostrel_generated/lf_array/lf_array.c|LF" "ostrel_generated/lf_array/lf_array.h|LF"
                    "ostrel_generated/crlf_table/crlf_table.c|CRLF"
                    "ostrel_generated/crlf_table/crlf_table.h|CRLF" "cr_hex.hex|CR" "cr_hex.h|CR")
    string(REPLACE "|" ";" file_ends "${file_ends}")
    list(GET file_ends 0 file)
    list(GET file_ends 1 ends)
    expect_line_ends("${bin}/${file}" ${ends})
  endforeach()
  # The string form where asked and, under GCC and Clang, for AUTO; the
  # list form by default.
  foreach(name_form "string_99|1" "auto_99|1" "check_99|0")
    string(REPLACE "|" ";" name_form "${name_form}")
    list(GET name_form 0 name)
    list(GET name_form 1 wanted)
    file(READ "${bin}/ostrel_generated/${name}/${name}.c" text)
    string(FIND "${text}" "\"\\x31\\x32\\x33" at)
    if((wanted AND at EQUAL -1) OR (NOT wanted AND NOT at EQUAL -1))
      fail("${compiler}: ${name}.c is not in the form wanted (string: ${wanted}):\n${text}")
    endif()
  endforeach()
  # A changed input of the image's input rule: the image is made again and
  # the object holding the .incbin compiled again.
  file(WRITE "${src}/payload.txt" "changed ${n}")
  run("the build after the image's input changed with ${compiler}"
    "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}" --parallel 4)
  expect_output(TRUE "payload_image.bin" "the build after the image's input changed")
  expect_output(TRUE "incbin.c.o" "the build after the image's input changed")
  run("the program after the image's input changed with ${compiler}" "${exe}")
  if(NM)
    run("nm" "${NM}" "${exe}")
    foreach(symbol_type "check_99 [rR]" "other_99 [rR]" "riello_99 [rR]" "placed_99 [rR]"
                        "crc32_99_table [rR]" "writable_99 [dD]" "payload_image [rR]")
      string(REPLACE " " ";" symbol_type "${symbol_type}")
      list(GET symbol_type 0 symbol)
      list(GET symbol_type 1 type)
      if(NOT run_output MATCHES "[0-9a-f]+ ${type} ${symbol}\n")
        fail("${compiler}: ${symbol} is not of the type ${type}:\n${run_output}")
      endif()
    endforeach()
    # The static library's member that no code refers to is left out.
    if(run_output MATCHES " unplaced_99\n")
      fail("${compiler}: the unreferenced array of a static library was linked:\n${run_output}")
    endif()
  endif()
endforeach()

# ostrel_add_firmware_image on a host program: the raw image is objcopy's
# (gaps filled with FILL), the patched image is the raw one with the
# length and the CRC where the options place them, each checked against
# values worked out here: the length END - BEGIN in the CRC's byte order,
# the CRC a bit at a time over the check range without its own bytes.

# The CRC of the bytes in hex (two hexadecimal digits a byte) a bit at a
# time: width bits, the polynomial poly in normal form, the start value
# init, reflected (1) or not (0), final XOR xorout; in the variable named
# out.
function(crc_bitwise hex width poly init reflected xorout out)
  math(EXPR mask "(1 << ${width}) - 1")
  math(EXPR high_bit "${width} - 1")
  set(register ${init})
  if(reflected)
    # A reflected model works on the reflected polynomial and register.
    foreach(name poly register)
      set(value 0)
      foreach(bit RANGE 0 ${width})
        if(bit EQUAL width)
          break()
        endif()
        math(EXPR value "(${value} << 1) | ((${${name}} >> ${bit}) & 1)")
      endforeach()
      set(${name} ${value})
    endforeach()
  endif()
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR at "${at} + 2")
    if(reflected)
      math(EXPR register "${register} ^ 0x${byte}")
    else()
      math(EXPR register "${register} ^ (0x${byte} << (${width} - 8))")
    endif()
    foreach(bit RANGE 1 8)
      if(reflected)
        math(EXPR register "(${register} >> 1) ^ ((${register} & 1) * ${poly})")
      else()
        math(EXPR register "((${register} << 1) ^ (((${register} >> ${high_bit}) & 1) * ${poly})) & ${mask}")
      endif()
    endforeach()
  endwhile()
  math(EXPR register "${register} ^ ${xorout}")
  set(${out} ${register} PARENT_SCOPE)
endfunction()

# The reference itself against the catalogue's check values over
# "123456789": CRC-32 and CRC-16/GENIBUS.
foreach(model_check "32 0x04C11DB7 0xFFFFFFFF 1 0xFFFFFFFF|3421780262" "16 0x1021 0xFFFF 0 0xFFFF|54862")
  string(REPLACE "|" ";" model_check "${model_check}")
  list(GET model_check 0 model)
  list(GET model_check 1 check)
  string(REPLACE " " ";" model "${model}")
  crc_bitwise(313233343536373839 ${model} crc)
  if(NOT crc EQUAL check)
    fail("the bit-at-a-time CRC (${model}) gives ${crc}, not the check value ${check}")
  endif()
endforeach()

# The count bytes of value in hex, low byte first or, with high true, high
# byte first, in the variable named out.
function(value_hex value count high out)
  set(bytes "")
  foreach(i RANGE 1 ${count})
    math(EXPR byte "(${value} >> (8 * (${i} - 1))) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" byte "${byte}")
    string(TOLOWER "0${byte}" byte)
    string(REGEX REPLACE "^0(..)$" "\\1" byte "${byte}")
    list(APPEND bytes "${byte}")
  endforeach()
  if(high)
    list(REVERSE bytes)
  endif()
  list(JOIN bytes "" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Sets the bytes of the hex text in the variable named var from the byte
# at offset to those of bytes (hex too).
function(put_hex var offset bytes)
  math(EXPR at "${offset} * 2")
  string(LENGTH "${bytes}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${${var}}" 0 ${at} before)
  string(SUBSTRING "${${var}}" ${after} -1 rest)
  set(${var} "${before}${bytes}${rest}" PARENT_SCOPE)
endfunction()

# Checks the patched image against the raw image of the build folder bin:
#   check_firmware(<name> <patched image> [SIZE <bytes>] [FILL <fill byte, hex>]
#     [CRC <width> <poly> <init> <reflected> <xorout> <offset>] [HIGH]
#     CHECK <begin> <end> [LENGTH <offset>])
# The raw image, padded to SIZE with FILL, gets the length (END - BEGIN)
# and then the CRC over the check range, its own bytes left out; the
# patched image must be exactly that.
function(check_firmware bin name patched)
  cmake_parse_arguments(PARSE_ARGV 3 want "HIGH" "SIZE;FILL;LENGTH" "CRC;CHECK")
  file(READ "${bin}/ostrel_generated/${name}/${name}.raw" expected HEX)
  string(LENGTH "${expected}" length)
  set(size 0)
  if(DEFINED want_SIZE)
    math(EXPR size "${want_SIZE} * 2")
  endif()
  while(length LESS size)
    string(APPEND expected "${want_FILL}")
    math(EXPR length "${length} + 2")
  endwhile()
  list(GET want_CHECK 0 begin)
  list(GET want_CHECK 1 end)
  if(DEFINED want_LENGTH)
    value_hex("${end} - ${begin}" 4 "${want_HIGH}" length_hex)
    put_hex(expected ${want_LENGTH} "${length_hex}")
  endif()
  if(want_CRC)
    list(GET want_CRC 0 width)
    list(GET want_CRC 5 crc_offset)
    math(EXPR crc_end "${crc_offset} + ${width} / 8")
    # The range before the CRC's bytes and after them.
    set(covered "")
    foreach(from_to "${begin};${crc_offset}" "${crc_end};${end}")
      list(GET from_to 0 from)
      list(GET from_to 1 to)
      if(from LESS begin)
        set(from ${begin})
      endif()
      if(to GREATER end)
        set(to ${end})
      endif()
      if(from LESS to)
        math(EXPR at "${from} * 2")
        math(EXPR count "(${to} - ${from}) * 2")
        string(SUBSTRING "${expected}" ${at} ${count} part)
        string(APPEND covered "${part}")
      endif()
    endforeach()
    list(SUBLIST want_CRC 0 5 model)
    crc_bitwise("${covered}" ${model} crc)
    math(EXPR crc_size "${width} / 8")
    value_hex(${crc} ${crc_size} "${want_HIGH}" crc_hex)
    put_hex(expected ${crc_offset} "${crc_hex}")
  endif()
  file(READ "${patched}" actual HEX)
  if(NOT actual STREQUAL expected)
    fail("${name}: the patched image is not the raw image with its fields:\n"
      "wanted ${expected}\ngot    ${actual}")
  endif()
endfunction()

# The lowest address of the data records of the S-record file, as objcopy
# -O srec of a program writes it (each section at its load address), in
# the variable named out (a number; empty without data records).
function(srec_first_address file out)
  file(STRINGS "${file}" lines NO_HEX_CONVERSION REGEX "^S[123]")
  set(lowest "")
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 1 1 type)
    math(EXPR digits "(${type} + 1) * 2")
    string(SUBSTRING "${line}" 4 ${digits} address)
    math(EXPR address "0x${address}")
    if(lowest STREQUAL "" OR address LESS lowest)
      set(lowest ${address})
    endif()
  endforeach()
  set(${out} "${lowest}" PARENT_SCOPE)
endfunction()

# The address of the first data record of the Intel HEX file, its upper
# 16 bits from the extended linear address record (type 04) before it, in
# the variable named out (a number).
function(ihex_first_address file out)
  file(STRINGS "${file}" lines NO_HEX_CONVERSION)
  set(upper 0)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 7 2 type)
    if(type STREQUAL "04")
      string(SUBSTRING "${line}" 9 4 upper)
      math(EXPR upper "0x${upper} << 16")
    elseif(type STREQUAL "00")
      string(SUBSTRING "${line}" 3 4 offset)
      math(EXPR address "${upper} + 0x${offset}")
      set(${out} ${address} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  fail("${file} holds no data record")
endfunction()

# The number as 0x and 8 upper-case hexadecimal digits, in the variable
# named out.
function(hex8 value out)
  math(EXPR low "${value} & 0xFFFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR high "${value} >> 16" OUTPUT_FORMAT HEXADECIMAL)
  set(text "")
  foreach(part IN ITEMS "${high}" "${low}")
    string(REGEX REPLACE "^0x" "000" part "${part}")
    string(REGEX REPLACE "^.*(....)$" "\\1" part "${part}")
    string(APPEND text "${part}")
  endforeach()
  string(TOUPPER "${text}" text)
  set(${out} "0x${text}" PARENT_SCOPE)
endfunction()

# Decodes the flash file (ihex or srec) with objcopy into the file named
# decoded and fails unless it is byte for byte the file wanted.
function(expect_decoded objcopy form flash decoded wanted)
  run("objcopy -I ${form} of ${flash}" "${objcopy}" -I ${form} -O binary "${flash}" "${decoded}")
  file(SHA256 "${decoded}" decoded_hash)
  file(SHA256 "${wanted}" wanted_hash)
  if(NOT decoded_hash STREQUAL wanted_hash)
    fail("${flash} decoded by objcopy is not the bytes of ${wanted}")
  endif()
endfunction()

set(firmware "${WORK_DIR}/firmware")
file(MAKE_DIRECTORY "${firmware}")
file(WRITE "${firmware}/main.c" [==[
/* A program with code, read-only data and data, so that its image has
   sections and gaps between them. */
#include <stdio.h>
static const char g_szText[] = "firmware image";
int g_nCount = 3;
int main(void)
{
    puts(g_szText);
    return g_nCount - 3;
}
]==])
file(WRITE "${firmware}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(firmware C)
find_package(ostrel 1.5 REQUIRED)
add_executable(program main.c)
# A reflected model in register form, the CRC and the length inside the
# check range (the CRC's bytes skipped, the length covered); LOW_END is
# changed by the test.
ostrel_add_firmware_image(TARGET fw_low EXECUTABLE program FILL 0xA5 CRC_TYPE CRC-32
  CRC_OFFSET 0x40 CHECK_BEGIN 0x20 CHECK_END ${LOW_END} LENGTH_OFFSET 0x44)
# A normal model in catalogue form, high byte first, the CRC and the
# length before the check range, the image padded to SIZE.
ostrel_add_firmware_image(TARGET fw_high EXECUTABLE program OUTPUT images/high.bin
  SIZE 65536 FILL 0x5A CRC_TYPE CRC-16/GENIBUS CRC_FORM CATALOGUE CRC_ORDER HIGH
  CRC_OFFSET 0x10 CHECK_BEGIN 0x100 CHECK_END 0x180 LENGTH_OFFSET 0x12)
# No options: the raw image as it is.
ostrel_add_firmware_image(TARGET fw_plain EXECUTABLE program)
# Flash files at the program's own address: fw_low's bytes as Intel HEX,
# the address read from the program; the raw image as S-records with the
# address given in decimal, where the test knows it (FIRST_ADDRESS).
ostrel_add_firmware_image(TARGET fw_hex EXECUTABLE program FORMAT IHEX FILL 0xA5 CRC_TYPE CRC-32
  CRC_OFFSET 0x40 CHECK_BEGIN 0x20 CHECK_END ${LOW_END} LENGTH_OFFSET 0x44)
if(DEFINED FIRST_ADDRESS)
  ostrel_add_firmware_image(TARGET fw_srec EXECUTABLE program FORMAT SREC
    BASE_ADDRESS ${FIRST_ADDRESS})
endif()
# The raw image as Intel HEX with the address read by readelf, where
# objdump is LLVM's (no load addresses, no flags) or none.
include(${CMAKE_CURRENT_SOURCE_DIR}/readers.cmake)
get_target_property(image fw_high OSTREL_IMAGE_FILE)
get_target_property(raw fw_high OSTREL_RAW_FILE)
if(NOT image STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/images/high.bin"
   OR NOT raw STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/ostrel_generated/fw_high/fw_high.raw")
  message(FATAL_ERROR "the firmware image's properties: '${image}', '${raw}'")
endif()
]==])
# The address read by readelf (GNU's and LLVM's) where objdump is LLVM's
# or none: readers.cmake of the project folder named folder makes an
# Intel HEX file of the program target program with each pair, the
# targets named from stem; the variable named out holds them as
# "<name>|<objdump>|<readelf>".
find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-16 llvm-objdump-15 llvm-objdump-14)
find_program(LLVM_READELF NAMES llvm-readelf llvm-readelf-16 llvm-readelf-15 llvm-readelf-14)
function(write_readers folder stem program gnu_readelf out)
  set(readers "")
  set(calls "")
  foreach(objdump IN ITEMS "${LLVM_OBJDUMP}" "")
    foreach(readelf IN ITEMS "${gnu_readelf}" "${LLVM_READELF}")
      if(objdump MATCHES "-NOTFOUND$" OR readelf STREQUAL "" OR readelf MATCHES "-NOTFOUND$")
        message(STATUS "${stem}: no reading with objdump '${objdump}' and readelf '${readelf}'")
        continue()
      endif()
      list(LENGTH readers count)
      set(name ${stem}_readelf${count})
      list(APPEND readers "${name}|${objdump}|${readelf}")
      string(APPEND calls "set(CMAKE_OBJDUMP [==[${objdump}]==])\n"
        "set(CMAKE_READELF [==[${readelf}]==])\n"
        "ostrel_add_firmware_image(TARGET ${name} EXECUTABLE ${program} FORMAT IHEX)\n")
    endforeach()
  endforeach()
  file(WRITE "${folder}/readers.cmake" "${calls}unset(CMAKE_OBJDUMP)\nunset(CMAKE_READELF)\n")
  set(${out} "${readers}" PARENT_SCOPE)
endfunction()
find_program(GNU_READELF readelf)
write_readers("${firmware}" fw program "${GNU_READELF}" readers)

set(bin "${firmware}/build")
run("configure the firmware images" "${CMAKE_COMMAND}" -S "${firmware}" -B "${bin}"
  -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DCMAKE_PREFIX_PATH=${prefix}" -DLOW_END=0x120)
run("build the firmware images" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}")
expect_output(FALSE "ostrel: warning:" "the build of the firmware images")
# The path of the program named program of the build folder bin (in the
# configuration's folder under a multi-config generator), in the variable
# named out.
function(program_file bin out)
  set(program "${bin}/program")
  if(NOT EXISTS "${program}")
    set(program "${bin}/${CONFIG}/program")
  endif()
  set(${out} "${program}" PARENT_SCOPE)
endfunction()
program_file("${bin}" program)

# The raw images are objcopy's, gaps filled: the program has gaps, so the
# fill shows.
file(STRINGS "${bin}/CMakeCache.txt" objcopy REGEX "^CMAKE_OBJCOPY:")
string(REGEX REPLACE "^[^=]*=" "" objcopy "${objcopy}")
foreach(name_fill "fw_low|0xA5" "fw_high|0x5A" "fw_plain|")
  string(REPLACE "|" ";" name_fill "${name_fill}")
  list(GET name_fill 0 name)
  list(GET name_fill 1 fill)
  set(gap_fill "")
  if(fill)
    set(gap_fill --gap-fill ${fill})
  endif()
  run("objcopy" "${objcopy}" -O binary ${gap_fill} "${program}" "${firmware}/${name}.raw")
  file(SHA256 "${firmware}/${name}.raw" wanted)
  file(SHA256 "${bin}/ostrel_generated/${name}/${name}.raw" made)
  if(NOT made STREQUAL wanted)
    fail("${name}.raw is not objcopy's image of the program (gap fill '${fill}')")
  endif()
endforeach()
file(SHA256 "${firmware}/fw_plain.raw" plain)
file(SHA256 "${firmware}/fw_low.raw" filled)
if(plain STREQUAL filled)
  fail("the program's image has no gaps: the test shows no fill")
endif()

check_firmware("${bin}" fw_low "${bin}/fw_low.bin" FILL a5
  CRC 32 0x04C11DB7 0xFFFFFFFF 1 0 0x40 CHECK 0x20 0x120 LENGTH 0x44)
check_firmware("${bin}" fw_high "${bin}/images/high.bin" SIZE 65536 FILL 5a HIGH
  CRC 16 0x1021 0xFFFF 0 0xFFFF 0x10 CHECK 0x100 0x180 LENGTH 0x12)
file(SIZE "${bin}/ostrel_generated/fw_plain/fw_plain.raw" plain_size)
check_firmware("${bin}" fw_plain "${bin}/fw_plain.bin" CHECK 0 ${plain_size})

# The Intel HEX file starts at the program's first copied byte, the
# lowest address of objcopy's own S-records of the program, and holds the
# bytes of fw_low.bin (the same options).
run("objcopy -O srec" "${objcopy}" -O srec "${program}" "${firmware}/program.srec")
srec_first_address("${firmware}/program.srec" first_address)
ihex_first_address("${bin}/fw_hex.hex" hex_address)
if(NOT hex_address EQUAL first_address)
  fail("fw_hex.hex starts at ${hex_address}, not at the program's first byte ${first_address}")
endif()
expect_decoded("${objcopy}" ihex "${bin}/fw_hex.hex" "${firmware}/fw_hex.bin" "${bin}/fw_low.bin")

# The flash file at the address that readelf gives, where objdump cannot
# (LLVM's) or is not set: each is the raw image at the program's first
# byte, as objdump's reading puts it.
# Checks that the Intel HEX files of the readers (a list "<name>|...") in
# the folder bin start at the address first and that objcopy reads them
# back to the bytes of the file raw.
function(expect_readers objcopy bin first raw)
  foreach(reader IN LISTS ARGN)
    string(REPLACE "|" ";" reader "${reader}")
    list(GET reader 0 name)
    list(GET reader 1 objdump)
    list(GET reader 2 readelf)
    ihex_first_address("${bin}/${name}.hex" address)
    if(NOT address EQUAL first)
      hex8(${address} address)
      hex8(${first} first)
      fail("${name}.hex (objdump '${objdump}', readelf '${readelf}') starts at ${address}, not "
        "at the program's first byte ${first}")
    endif()
    expect_decoded("${objcopy}" ihex "${bin}/${name}.hex" "${bin}/${name}.decoded" "${raw}")
  endforeach()
endfunction()
expect_readers("${objcopy}" "${bin}" ${first_address} "${bin}/fw_plain.bin" ${readers})

# A second build runs nothing; a touched program makes every image
# again; a changed option makes its image again, and no other.
set(rule "with objcopy and ostrel")
run("the second build of the firmware images" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}")
expect_output(FALSE "${rule}" "the second build of the firmware images")
file(TOUCH "${program}")
run("the build after the program changed" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}")
foreach(made fw_low.bin high.bin fw_plain.bin)
  expect_output(TRUE "Generating ${made} from program ${rule}" "the build after the program changed")
endforeach()
run("configure the firmware images again" "${CMAKE_COMMAND}" -S "${firmware}" -B "${bin}"
  -DLOW_END=0x130 -DFIRST_ADDRESS=${first_address})
run("the build after an option changed" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}")
expect_output(TRUE "Generating fw_low.bin from program ${rule}" "the build after an option changed")
expect_output(FALSE "Generating high.bin" "the build after an option changed")
check_firmware("${bin}" fw_low "${bin}/fw_low.bin" FILL a5
  CRC 32 0x04C11DB7 0xFFFFFFFF 1 0 0x40 CHECK 0x20 0x130 LENGTH 0x44)
# The S-records with the address given as it is: the raw image there.
srec_first_address("${bin}/fw_srec.srec" srec_address)
if(NOT srec_address EQUAL first_address)
  fail("fw_srec.srec starts at ${srec_address}, not at the program's first byte ${first_address}")
endif()
expect_decoded("${objcopy}" srec "${bin}/fw_srec.srec" "${firmware}/fw_srec.bin"
  "${bin}/fw_plain.bin")

# The address of a Cortex-M program whose sections lie where a host
# program's never do: flash at 0x08000000, RAM below it at 0x00100000
# with .bss (no contents) first and .data (copied at its load address in
# flash, after the code) after it, and debugging sections (not allocated,
# at 0). The image starts at flash's start, 0x08000000: not .bss's,
# .data's nor a debugging section's address. Only with the cross
# toolchain of the Cortex-M example.
find_program(ARM_GCC arm-none-eabi-gcc)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
find_program(ARM_OBJDUMP arm-none-eabi-objdump)
if(ARM_GCC AND ARM_OBJCOPY AND ARM_OBJDUMP)
  set(cross "${WORK_DIR}/cross")
  file(WRITE "${cross}/main.c" [==[
/* The vector table, code, data and zeroed data, enough to link. */
int g_nCount = 5;
int g_nTotal;
void Reset_Handler(void);
__attribute__((section(".vectors"), used)) static void (*const g_apVectors[2])(void) = {
    (void (*)(void))0x00104000, Reset_Handler};
void Reset_Handler(void)
{
    for (;;)
        g_nTotal += g_nCount;
}
]==])
  file(WRITE "${cross}/flash.ld" [==[
MEMORY
{
    RAM   (rwx) : ORIGIN = 0x00100000, LENGTH = 16K
    FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 64K
}
ENTRY(Reset_Handler)
SECTIONS
{
    .bss (NOLOAD) : { *(.bss*) *(COMMON) . = ALIGN(4); } > RAM
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH
    .data : { *(.data*) . = ALIGN(4); } > RAM AT > FLASH
}
]==])
  file(WRITE "${cross}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(cross C)
find_package(ostrel 1.6 REQUIRED)
add_executable(m3 main.c)
target_compile_options(m3 PRIVATE -g)
target_link_options(m3 PRIVATE "-T${CMAKE_CURRENT_SOURCE_DIR}/flash.ld")
ostrel_add_firmware_image(TARGET m3_hex EXECUTABLE m3 FORMAT IHEX)
ostrel_add_firmware_image(TARGET m3_srec EXECUTABLE m3 FORMAT SREC BASE_ADDRESS 0x8000000
  CRC_TYPE CRC-32 CRC_FORM CATALOGUE)
# BASE_ADDRESS of .data (its place in RAM) and of .bss.
ostrel_add_firmware_image(TARGET m3_vma EXECUTABLE m3 BASE_ADDRESS 0x00100004)
ostrel_add_firmware_image(TARGET m3_bss EXECUTABLE m3 FORMAT IHEX BASE_ADDRESS 0x100000)
# The address read by readelf: as m3_hex.
include(${CMAKE_CURRENT_SOURCE_DIR}/readers.cmake)
]==])
  find_program(ARM_READELF arm-none-eabi-readelf)
  write_readers("${cross}" m3 m3 "${ARM_READELF}" readers)
  set(reader_targets "")
  foreach(reader IN LISTS readers)
    string(REGEX REPLACE "[|].*" "" reader "${reader}")
    list(APPEND reader_targets ${reader})
  endforeach()
  set(bin "${cross}/build")
  run("configure the Cortex-M program" "${CMAKE_COMMAND}" -S "${cross}" -B "${bin}"
    -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/examples/cortex-m3/arm-none-eabi.cmake")
  run("build the Cortex-M flash files" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}"
    --target m3_hex m3_srec ${reader_targets})
  # The layout the test relies on: .bss and .data in RAM below flash,
  # .data loaded in flash, and debugging sections.
  run("objdump -h" "${ARM_OBJDUMP}" -h -w "${bin}/m3")
  foreach(section_layout ".bss +[0-9a-f]+ +00100000 " ".data +[0-9a-f]+ +00100004 +08"
                         ".debug_info +[0-9a-f]+ +00000000 +00000000 ")
    if(NOT run_output MATCHES "${section_layout}")
      fail("the Cortex-M program's sections are not laid out as the test needs "
        "('${section_layout}'):\n${run_output}")
    endif()
  endforeach()
  foreach(name_form "m3_hex|ihex" "m3_srec|srec")
    string(REPLACE "|" ";" name_form "${name_form}")
    list(GET name_form 0 name)
    list(GET name_form 1 form)
    if(form STREQUAL "ihex")
      ihex_first_address("${bin}/${name}.hex" address)
      set(flash "${bin}/${name}.hex")
    else()
      srec_first_address("${bin}/${name}.srec" address)
      set(flash "${bin}/${name}.srec")
    endif()
    if(NOT address EQUAL 0x08000000)
      hex8(${address} address)
      fail("${name}: the flash file starts at ${address}, not at flash's start 0x08000000")
    endif()
  endforeach()
  # The Intel HEX file holds objcopy's raw image of the program, no more.
  run("objcopy -O binary" "${ARM_OBJCOPY}" -O binary "${bin}/m3" "${cross}/m3.bin")
  expect_decoded("${ARM_OBJCOPY}" ihex "${bin}/m3_hex.hex" "${cross}/m3_hex.bin" "${cross}/m3.bin")
  # So does each file whose address readelf gave: flash's start, not
  # .data's place in RAM, .bss's nor a debugging section's address.
  expect_readers("${ARM_OBJCOPY}" "${bin}" 0x08000000 "${cross}/m3.bin" ${readers})
  foreach(name_given "m3_vma|0x00100004" "m3_bss|0x00100000")
    string(REPLACE "|" ";" name_given "${name_given}")
    list(GET name_given 0 name)
    list(GET name_given 1 given)
    run_failing("the build of ${name}"
      "BASE_ADDRESS is ${given}, but the program's image starts at 0x08000000 " "-cm quiet"
      "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}" --target ${name})
  endforeach()
else()
  message(STATUS "No arm-none-eabi-gcc, -objcopy and -objdump: the Cortex-M program's address "
    "is not checked")
endif()

# A project built with clang, which gets LLVM's objcopy, objdump and
# readelf from CMake, setting none: its flash file starts where LLVM's
# objcopy puts the program's first byte in its own Intel HEX file (its
# sections in the order of their addresses) and holds the bytes of the
# raw image.
if(CLANG)
  set(llvm "${WORK_DIR}/llvm")
  file(COPY "${firmware}/main.c" DESTINATION "${llvm}")
  file(WRITE "${llvm}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(llvm C)
find_package(ostrel 1.6 REQUIRED)
add_executable(program main.c)
ostrel_add_firmware_image(TARGET llvm_hex EXECUTABLE program FORMAT IHEX)
ostrel_add_firmware_image(TARGET llvm_bin EXECUTABLE program)
]==])
  set(bin "${llvm}/build")
  run("configure the clang project" "${CMAKE_COMMAND}" -S "${llvm}" -B "${bin}" -G "${GENERATOR}"
    "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${CLANG}" "-DCMAKE_PREFIX_PATH=${prefix}")
  file(STRINGS "${bin}/CMakeCache.txt" tools REGEX "^CMAKE_OBJ(COPY|DUMP):")
  if(NOT tools MATCHES "CMAKE_OBJDUMP:[^;]*llvm-objdump")
    message(STATUS "clang's project has no llvm-objdump: the flash file reads its address as "
      "with gcc (${tools})")
  endif()
  run("build the clang project" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}")
  string(REGEX REPLACE "^(.*;)?CMAKE_OBJCOPY:[^=]*=([^;]*).*$" "\\2" llvm_objcopy "${tools}")
  program_file("${bin}" llvm_program)
  run("objcopy -O ihex" "${llvm_objcopy}" -O ihex "${llvm_program}" "${llvm}/program.hex")
  ihex_first_address("${llvm}/program.hex" first_address)
  expect_readers("${llvm_objcopy}" "${bin}" ${first_address} "${bin}/llvm_bin.bin"
    "llvm_hex|CMake's|CMake's")
endif()

# Options refused when the project is configured, each with its reason.
set(refused "${WORK_DIR}/refused")
file(WRITE "${refused}/data.bin" "x")
file(WRITE "${refused}/main.c" "int main(void) { return 0; }\n")
file(WRITE "${refused}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(refused C)
find_package(ostrel REQUIRED)
if(CASE STREQUAL "static")
  ostrel_add_array(TARGET a INPUT data.bin QUALIFIERS "const static")
elseif(CASE STREQUAL "array_name")
  ostrel_add_array(TARGET a INPUT data.bin ARRAY_NAME "9lives")
elseif(CASE STREQUAL "function_name")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 FUNCTION_NAME "crc-update")
elseif(CASE STREQUAL "table_name")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 ARRAY_NAME "")
elseif(CASE STREQUAL "control")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 DATA_QUALIFIERS "const\tvolatile")
elseif(CASE STREQUAL "delete")
  string(ASCII 127 delete)
  ostrel_add_array(TARGET a INPUT data.bin QUALIFIERS "const${delete}")
elseif(CASE STREQUAL "form")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_FORM catalog)
elseif(CASE MATCHES "^init ([^ ]+) (.*)$")
  # CRC_INIT cases: "init <model> <value>".
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE ${CMAKE_MATCH_1} CRC_INIT "${CMAKE_MATCH_2}")
elseif(CASE STREQUAL "array_form")
  ostrel_add_array(TARGET a INPUT data.bin ARRAY_FORM string)
elseif(CASE STREQUAL "order")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_ORDER MIDDLE)
elseif(CASE STREQUAL "image_order")
  ostrel_add_image(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_ORDER low)
elseif(CASE STREQUAL "image_static")
  ostrel_add_image(TARGET a INPUT data.bin QUALIFIERS "static const")
elseif(CASE STREQUAL "image_control")
  ostrel_add_image(TARGET a INPUT data.bin QUALIFIERS "const\nvolatile")
elseif(CASE STREQUAL "image_init")
  ostrel_add_image(TARGET a INPUT data.bin CRC_TYPE CRC-8 CRC_INIT 0x100 CRC_ORDER HIGH)
elseif(CASE STREQUAL "image_name")
  ostrel_add_image(TARGET a INPUT data.bin ARRAY_NAME "a.b")
elseif(CASE STREQUAL "image_input")
  ostrel_add_image(TARGET a)
elseif(CASE STREQUAL "object_table")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-24/FLEXRAY-A OBJECT)
elseif(CASE STREQUAL "table_24")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-24)
elseif(CASE STREQUAL "auto_other")
  # AUTO under a compiler other than GCC and Clang is the list form.
  set(CMAKE_C_COMPILER_ID MSVC)
  ostrel_add_array(TARGET a INPUT data.bin ARRAY_FORM AUTO)
elseif(CASE STREQUAL "static_word")
  # "static" inside a longer word is no storage class.
  ostrel_add_array(TARGET a INPUT data.bin QUALIFIERS "__attribute__((section(\".statics\"))) const")
elseif(CASE MATCHES "^(sdcc )?eval (.*)$")
  # The case's own calls, "[sdcc ]eval <calls>", after a program target
  # for ostrel_add_firmware_image; "sdcc": the project's C compiler taken
  # for SDCC.
  if(CMAKE_MATCH_1)
    set(CMAKE_C_COMPILER_ID SDCC)
  endif()
  add_executable(program main.c)
  cmake_language(EVAL CODE "${CMAKE_MATCH_2}")
elseif(CASE STREQUAL "list_line_ends")
  ostrel_add_array(TARGET a INPUT data.bin LINE_ENDS "LF;CR")
elseif(CASE STREQUAL "list_c_style")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 C_STYLE "ISO;CLASSIC")
# One file, two rules: each pair of the kinds of file that can meet (an
# image and an image, a header, a C file, a settings file), by any mix of
# the functions.
elseif(CASE STREQUAL "two_images")
  ostrel_add_image(TARGET i1 INPUT data.bin)
  ostrel_add_image(TARGET i2 INPUT data.bin OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/i1.bin")
elseif(CASE STREQUAL "image_header")
  ostrel_add_image(TARGET i1 INPUT data.bin)
  ostrel_add_image(TARGET i2 INPUT data.bin OUTPUT i1.h CRC_TYPE CRC-32)
elseif(CASE STREQUAL "array_header")
  ostrel_add_array(TARGET a INPUT data.bin)
  ostrel_add_image(TARGET i1 INPUT data.bin OUTPUT ostrel_generated/a/a.h)
elseif(CASE STREQUAL "table_c_file")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32)
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT ostrel_generated/t/t.c)
elseif(CASE STREQUAL "settings_file")
  ostrel_add_image(TARGET i1 INPUT data.bin)
  ostrel_add_image(TARGET i2 INPUT data.bin OUTPUT ostrel_generated/i1/settings.cmake)
elseif(CASE STREQUAL "own_header")
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT i.h)
elseif(CASE STREQUAL "reverse_order")
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT ostrel_generated/a/a.c)
  ostrel_add_array(TARGET a INPUT data.bin)
elseif(CASE STREQUAL "two_folders")
  add_subdirectory(sub)
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT ./sub/../sub//s.bin)
elseif(CASE STREQUAL "windows_case")
  # Names that differ in case alone are one file on a Windows host.
  set(CMAKE_HOST_WIN32 1)
  ostrel_add_image(TARGET i1 INPUT data.bin)
  ostrel_add_image(TARGET i2 INPUT data.bin OUTPUT I1.BIN)
elseif(CASE STREQUAL "windows_targets")
  # There, too, the C files (and the headers, the settings files) of two
  # targets whose names differ in case alone.
  set(CMAKE_HOST_WIN32 1)
  ostrel_add_array(TARGET T INPUT data.bin)
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32)
elseif(CASE STREQUAL "shared_folders")
  # Files side by side are no clash, nor names that differ in case
  # elsewhere.
  ostrel_add_array(TARGET a INPUT data.bin)
  ostrel_add_array(TARGET A INPUT data.bin)
  ostrel_add_image(TARGET i1 INPUT data.bin)
  ostrel_add_image(TARGET i2 INPUT data.bin OUTPUT I1.BIN)
  ostrel_add_image(TARGET i3 INPUT data.bin OUTPUT ostrel_generated/a/i3.bin)
  add_subdirectory(sub)
# A CMake list for an option that takes one value, one case for each kind
# of value, and an OUTPUT that is a folder.
elseif(CASE STREQUAL "list_input")
  ostrel_add_array(TARGET a INPUT "data.bin;main.c")
elseif(CASE STREQUAL "list_qualifiers")
  ostrel_add_array(TARGET a INPUT data.bin QUALIFIERS "const;volatile")
elseif(CASE STREQUAL "list_data_qualifiers")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 DATA_QUALIFIERS "const;volatile")
elseif(CASE STREQUAL "list_output")
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT "a.bin;b.bin")
elseif(CASE STREQUAL "list_name")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 FUNCTION_NAME "f;g")
elseif(CASE STREQUAL "list_target")
  ostrel_add_image(TARGET "i;j" INPUT data.bin)
elseif(CASE STREQUAL "list_number")
  ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 ITEMS_IN_ROW "8;16")
elseif(CASE STREQUAL "list_model")
  ostrel_add_image(TARGET i INPUT data.bin CRC_TYPE "CRC-32;CRC-8")
elseif(CASE STREQUAL "list_choice")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_FORM "REGISTER;CATALOGUE")
elseif(CASE STREQUAL "windows_output_folder")
  # A backslash separates folders on Windows only.
  set(CMAKE_HOST_WIN32 1)
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT "sub\\")
elseif(CASE MATCHES "^output_folder (.*)$")
  # "output_folder <OUTPUT>", beside the existing folder "folder".
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/folder")
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT "${CMAKE_MATCH_1}")
# The places of the CRC, the check range and the length are numbers.
elseif(CASE STREQUAL "list_offset")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_OFFSET "4;8")
elseif(CASE STREQUAL "list_begin")
  ostrel_add_image(TARGET i INPUT data.bin CRC_TYPE CRC-32 CHECK_BEGIN "0;1")
elseif(CASE STREQUAL "list_end")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program CHECK_END "8;16")
elseif(CASE STREQUAL "list_executable")
  add_executable(p main.c)
  add_executable(q main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE "p;q")
elseif(CASE STREQUAL "list_length")
  ostrel_add_array(TARGET a INPUT data.bin LENGTH_OFFSET "0;4")
# The image of a linked program.
elseif(CASE MATCHES "^firmware_objcopy")
  # No objcopy: "firmware_objcopy" empty, "firmware_objcopy <value>".
  set(CMAKE_OBJCOPY "")
  if(CASE MATCHES "^firmware_objcopy (.+)$")
    set(CMAKE_OBJCOPY "${CMAKE_MATCH_1}")
  endif()
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program)
elseif(CASE STREQUAL "firmware_target")
  add_executable(program main.c)
  ostrel_add_firmware_image(EXECUTABLE program)
elseif(CASE STREQUAL "firmware_executable")
  ostrel_add_firmware_image(TARGET f)
elseif(CASE STREQUAL "firmware_later")
  ostrel_add_firmware_image(TARGET f EXECUTABLE program)
  add_executable(program main.c)
elseif(CASE STREQUAL "firmware_library")
  add_library(library STATIC main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE library)
elseif(CASE STREQUAL "firmware_header")
  # No header, so no names for one.
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program ARRAY_NAME fw)
elseif(CASE STREQUAL "firmware_init")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program CRC_TYPE CRC-8 CRC_INIT 0x100)
elseif(CASE STREQUAL "firmware_form")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program CRC_TYPE CRC-32 CRC_FORM catalog)
elseif(CASE STREQUAL "firmware_folder")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program OUTPUT sub/)
# Its patched and its raw image claimed, against each kind of rule.
elseif(CASE STREQUAL "two_firmware")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f1 EXECUTABLE program)
  ostrel_add_firmware_image(TARGET f2 EXECUTABLE program OUTPUT f1.bin)
elseif(CASE STREQUAL "firmware_raw")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program)
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT ostrel_generated/f/f.raw)
elseif(CASE STREQUAL "firmware_c_file")
  add_executable(program main.c)
  ostrel_add_array(TARGET a INPUT data.bin)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program OUTPUT ostrel_generated/a/a.c)
elseif(CASE STREQUAL "firmware_settings")
  add_executable(program main.c)
  ostrel_add_image(TARGET i INPUT data.bin)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program OUTPUT ostrel_generated/i/settings.cmake)
elseif(CASE STREQUAL "firmware_image")
  add_executable(program main.c)
  ostrel_add_image(TARGET i INPUT data.bin)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program OUTPUT i.bin)
elseif(CASE STREQUAL "firmware_side_by_side")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f1 EXECUTABLE program)
  ostrel_add_firmware_image(TARGET f2 EXECUTABLE program OUTPUT ostrel_generated/f1/f2.bin)
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT ostrel_generated/f2/i.bin)
# The forms of the flash files and their address.
elseif(CASE STREQUAL "image_format")
  ostrel_add_image(TARGET i INPUT data.bin FORMAT ihex)
elseif(CASE STREQUAL "firmware_format")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT ELF)
elseif(CASE STREQUAL "list_format")
  ostrel_add_image(TARGET i INPUT data.bin FORMAT "IHEX;SREC")
elseif(CASE STREQUAL "list_base")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT SREC BASE_ADDRESS "0;4")
elseif(CASE MATCHES "^firmware_objdump (.*)$")
  # No objdump and no readelf: "firmware_objdump <options>"; the address
  # is read only for a flash file or a BASE_ADDRESS.
  set(CMAKE_OBJDUMP "")
  set(CMAKE_READELF CMAKE_READELF-NOTFOUND)
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program ${options})
elseif(CASE STREQUAL "flash_outputs")
  # The default names of the flash files: each claims its own.
  add_executable(program main.c)
  ostrel_add_image(TARGET i INPUT data.bin FORMAT IHEX)
  ostrel_add_image(TARGET j INPUT data.bin OUTPUT i.srec)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT SREC)
  ostrel_add_image(TARGET k INPUT data.bin OUTPUT f.hex)
elseif(CASE STREQUAL "flash_output_claimed")
  ostrel_add_image(TARGET i INPUT data.bin OUTPUT f.srec)
  add_executable(program main.c)
  ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT SREC)
# The command lines the options give (read back by the test).
elseif(CASE STREQUAL "args_array")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_ORDER HIGH ARRAY_FORM STRING)
elseif(CASE STREQUAL "args_array_fields")
  ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 CRC_ORDER HIGH ARRAY_FORM STRING
    CRC_OFFSET 0x10 CHECK_BEGIN 4 CHECK_END 020 LENGTH_OFFSET -4)
elseif(CASE STREQUAL "args_image")
  ostrel_add_image(TARGET a INPUT data.bin SIZE 8 CRC_TYPE CRC-8 CRC_FORM CATALOGUE)
elseif(CASE STREQUAL "args_image_fields")
  ostrel_add_image(TARGET a INPUT data.bin QUALIFIERS "" LENGTH_OFFSET 0 CHECK_BEGIN 2)
elseif(CASE STREQUAL "args_image_binary")
  ostrel_add_image(TARGET a INPUT data.bin FORMAT BINARY)
elseif(CASE STREQUAL "args_image_base")
  ostrel_add_image(TARGET a INPUT data.bin BASE_ADDRESS 0x100 CRC_TYPE CRC-16/XMODEM CRC_FORM CATALOGUE)
elseif(CASE STREQUAL "args_image_ihex")
  ostrel_add_image(TARGET a INPUT data.bin FORMAT IHEX BASE_ADDRESS 0x08000000 SIZE 8)
elseif(CASE STREQUAL "args_image_srec")
  ostrel_add_image(TARGET a INPUT data.bin FORMAT SREC BASE_ADDRESS 010 QUALIFIERS "")
elseif(CASE MATCHES "^args_firmware")
  set(CMAKE_OBJCOPY /opt/cross/bin/objcopy)
  set(CMAKE_OBJDUMP /opt/cross/bin/objdump)
  set(CMAKE_READELF /opt/cross/bin/readelf)
  add_executable(program main.c)
  if(CASE STREQUAL "args_firmware")
    ostrel_add_firmware_image(TARGET a EXECUTABLE program SIZE 64 FILL 0377 CRC_TYPE CRC-16/XMODEM
      CRC_FORM CATALOGUE CRC_OFFSET 8 CHECK_END 32)
  elseif(CASE STREQUAL "args_firmware_register")
    # A FILL that is no byte goes to the tool alone, which refuses it.
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FILL 300 CRC_TYPE CRC-32 CRC_ORDER HIGH
      LENGTH_OFFSET 4)
  elseif(CASE STREQUAL "args_firmware_ihex")
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT IHEX SIZE 64)
  elseif(CASE STREQUAL "args_firmware_srec")
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT SREC BASE_ADDRESS 0x08000000)
  elseif(CASE STREQUAL "args_firmware_readelf")
    # readelf alone, or objdump alone.
    set(CMAKE_OBJDUMP "")
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT IHEX)
  elseif(CASE STREQUAL "args_firmware_objdump")
    set(CMAKE_READELF CMAKE_READELF-NOTFOUND)
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT SREC)
  elseif(CASE STREQUAL "args_firmware_base")
    # Read as the tool reads it: octal.
    ostrel_add_firmware_image(TARGET a EXECUTABLE program BASE_ADDRESS 020000000000)
  elseif(CASE STREQUAL "args_firmware_lines")
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT IHEX LINE_ENDS CRLF)
  elseif(CASE STREQUAL "args_firmware_bad_base")
    # Wider than 32 bits: the tool's to refuse, so no address is read.
    ostrel_add_firmware_image(TARGET a EXECUTABLE program FORMAT IHEX BASE_ADDRESS 0x100000000)
  else()
    ostrel_add_firmware_image(TARGET a EXECUTABLE program)
  endif()
endif()
]==])
file(WRITE "${refused}/sub/CMakeLists.txt" [==[
ostrel_add_image(TARGET s INPUT ../data.bin)
]==])
# Configures the project with the case; it must fail with the reason (in
# CMake's message, which reflows it: blanks and line ends are alike), or
# succeed where the reason is empty. The cases share the cache, so that
# the compiler is looked at once, but not what a case left beside it.
function(configure_case case reason)
  file(GLOB left "${refused}/build/*")
  list(REMOVE_ITEM left "${refused}/build/CMakeCache.txt" "${refused}/build/CMakeFiles")
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
  run_any("${CMAKE_COMMAND}" -S "${refused}" -B "${refused}/build" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCASE=${case}")
  if(reason STREQUAL "" AND NOT run_status STREQUAL "0")
    fail("configure with ${case} failed:\n${run_output}")
  elseif(NOT reason STREQUAL "")
    string(REGEX REPLACE "[ \n]+" " " run_output "${run_output}")
    if(run_status STREQUAL "0")
      fail("configure with ${case} succeeded:\n${run_output}")
    endif()
    expect_output(TRUE "${reason}" "configure with ${case}")
  endif()
endfunction()
foreach(case_reason "static|QUALIFIERS 'const static' hold static" "array_name|ARRAY_NAME '9lives' is not a C identifier"
                    "function_name|FUNCTION_NAME 'crc-update' is not a C identifier"
                    "table_name|ARRAY_NAME '' is not a C identifier"
                    "control|DATA_QUALIFIERS holds a control character"
                    "delete|QUALIFIERS holds a control character"
                    "form|CRC_FORM 'catalog' is neither REGISTER nor CATALOGUE"
                    "init CRC-16/MODBUS 0x12345|CRC_INIT '0x12345' is wider than the 16 bits of CRC-16/MODBUS"
                    "init CRC-8 0400|CRC_INIT '0400' is wider than the 8 bits of CRC-8"
                    "init CRC-16/MODBUS -1|CRC_INIT '-1' is wider than the 16 bits of CRC-16/MODBUS"
                    "init CRC-32 0x100000000|CRC_INIT '0x100000000' is wider than the 32 bits of CRC-32"
                    "init CRC-32 4294967296|CRC_INIT '4294967296' is wider than the 32 bits of CRC-32"
                    "array_form|ARRAY_FORM 'string' is none of LIST, STRING, AUTO"
                    "order|CRC_ORDER 'MIDDLE' is none of LOW, HIGH"
                    "image_order|ostrel_add_image(a): CRC_ORDER 'low' is none of LOW, HIGH"
                    "image_static|ostrel_add_image(a): QUALIFIERS 'static const' hold static"
                    "image_control|ostrel_add_image(a): QUALIFIERS holds a control character"
                    "image_init|ostrel_add_image(a): CRC_INIT '0x100' is wider than the 8 bits of CRC-8"
                    "image_name|ostrel_add_image(a): ARRAY_NAME 'a.b' is not a C identifier"
                    "image_input|ostrel_add_image(a): INPUT is required"
                    "object_table|pellik has no C type for the 24-bit model CRC-24/FLEXRAY-A"
                    "table_24|ostrel_add_crc_table(t): pellik has no C type for the 24-bit model CRC-24"
                    "init CRC-24 0x1000000|CRC_INIT '0x1000000' is wider than the 24 bits of CRC-24"
                    "init CRC-24/FLEXRAY-B 0xFFFFFF|"
                    "auto_other|"
                    "static_word|" "init CRC-8 0377|" "init CRC-16/MODBUS 0xFFFF|"
                    "init CRC-32 -1|" "init CRC-32 037777777777|"
                    "init CRC-16/NOSUCH 0x12345|" "init foo 0x12345|")
  string(REPLACE "|" ";" case_reason "${case_reason}")
  list(GET case_reason 0 case)
  list(GET case_reason 1 reason)
  configure_case("${case}" "${reason}")
  if(case STREQUAL "auto_other")
    file(READ "${refused}/build/ostrel_generated/a/settings.cmake" settings)
    if(settings MATCHES "-af")
      fail("ARRAY_FORM AUTO under MSVC is not the list form:\n${settings}")
    endif()
  endif()
endforeach()
# The cases whose reasons hold a CMake list: the reason is all after the
# first "|".
set(build "${refused}/build")
foreach(case_reason
    "two_images|ostrel_add_image(i2): ${build}/i1.bin is written by i1 (ostrel_add_image) already"
    "image_header|ostrel_add_image(i2): ${build}/i1.h is written by i1 (ostrel_add_image) already"
    "array_header|ostrel_add_image(i1): ${build}/ostrel_generated/a/a.h is written by a (ostrel_add_array) already"
    "table_c_file|ostrel_add_image(i): ${build}/ostrel_generated/t/t.c is written by t (ostrel_add_crc_table) already"
    "settings_file|ostrel_add_image(i2): ${build}/ostrel_generated/i1/settings.cmake is written by i1 (ostrel_add_image) already"
    "own_header|ostrel_add_image(i): ${build}/i.h is written by i (ostrel_add_image) already"
    "reverse_order|ostrel_add_array(a): ${build}/ostrel_generated/a/a.c is written by i (ostrel_add_image) already"
    "two_folders|ostrel_add_image(i): ${build}/sub/s.bin is written by s (ostrel_add_image) already"
    "windows_case|ostrel_add_image(i2): ${build}/I1.BIN is written by i1 (ostrel_add_image) already"
    "windows_targets|ostrel_add_crc_table(t): ${build}/ostrel_generated/t/t.c is written by T (ostrel_add_array) already"
    "shared_folders|"
    "list_input|ostrel_add_array(a): INPUT 'data.bin;main.c' is a list; give one file"
    "list_qualifiers|ostrel_add_array(a): QUALIFIERS 'const;volatile' is a list; give one text, the words separated by blanks"
    "list_data_qualifiers|ostrel_add_crc_table(t): DATA_QUALIFIERS 'const;volatile' is a list; give one text"
    "list_output|ostrel_add_image(i): OUTPUT 'a.bin;b.bin' is a list; give one file"
    "list_name|ostrel_add_crc_table(t): FUNCTION_NAME 'f;g' is a list; give one name"
    "list_target|ostrel_add_image(i;j): TARGET 'i;j' is a list; give one name"
    "list_number|ostrel_add_crc_table(t): ITEMS_IN_ROW '8;16' is a list; give one number"
    "list_model|ostrel_add_image(i): CRC_TYPE 'CRC-32;CRC-8' is a list; give one model"
    "list_choice|ostrel_add_array(a): CRC_FORM 'REGISTER;CATALOGUE' is a list; give one of its values"
    "output_folder sub/|ostrel_add_image(i): OUTPUT 'sub/' names a folder; give a file"
    "windows_output_folder|ostrel_add_image(i): OUTPUT 'sub\\' names a folder; give a file"
    "output_folder sub/.|ostrel_add_image(i): OUTPUT 'sub/.' names a folder; give a file"
    "output_folder folder|ostrel_add_image(i): OUTPUT 'folder' names a folder; give a file"
    "output_folder folder.bin|"
    "output_folder sub\\|"
    "list_offset|ostrel_add_array(a): CRC_OFFSET '4;8' is a list; give one number"
    "list_begin|ostrel_add_image(i): CHECK_BEGIN '0;1' is a list; give one number"
    "list_end|ostrel_add_firmware_image(f): CHECK_END '8;16' is a list; give one number"
    "list_length|ostrel_add_array(a): LENGTH_OFFSET '0;4' is a list; give one number"
    "list_executable|ostrel_add_firmware_image(f): EXECUTABLE 'p;q' is a list; give one name"
    "firmware_objcopy|ostrel_add_firmware_image(f): CMAKE_OBJCOPY is not set"
    "firmware_objcopy CMAKE_OBJCOPY-NOTFOUND|ostrel_add_firmware_image(f): CMAKE_OBJCOPY is not set"
    "firmware_target|ostrel_add_firmware_image: TARGET is required"
    "firmware_executable|ostrel_add_firmware_image(f): EXECUTABLE is required"
    "firmware_later|ostrel_add_firmware_image(f): EXECUTABLE 'program' is not a target; add_executable() comes first"
    "firmware_library|ostrel_add_firmware_image(f): EXECUTABLE 'library' is a STATIC_LIBRARY, not a program"
    "firmware_header|ostrel_add_firmware_image(f): unknown arguments: ARRAY_NAME;fw"
    "firmware_init|ostrel_add_firmware_image(f): CRC_INIT '0x100' is wider than the 8 bits of CRC-8"
    "firmware_form|ostrel_add_firmware_image(f): CRC_FORM 'catalog' is neither REGISTER nor CATALOGUE"
    "firmware_folder|ostrel_add_firmware_image(f): OUTPUT 'sub/' names a folder; give a file"
    "two_firmware|ostrel_add_firmware_image(f2): ${build}/f1.bin is written by f1 (ostrel_add_firmware_image) already"
    "firmware_raw|ostrel_add_image(i): ${build}/ostrel_generated/f/f.raw is written by f (ostrel_add_firmware_image) already"
    "firmware_c_file|ostrel_add_firmware_image(f): ${build}/ostrel_generated/a/a.c is written by a (ostrel_add_array) already"
    "firmware_settings|ostrel_add_firmware_image(f): ${build}/ostrel_generated/i/settings.cmake is written by i (ostrel_add_image) already"
    "firmware_image|ostrel_add_firmware_image(f): ${build}/i.bin is written by i (ostrel_add_image) already"
    "firmware_side_by_side|"
    "image_format|ostrel_add_image(i): FORMAT 'ihex' is none of BINARY, IHEX, SREC"
    "firmware_format|ostrel_add_firmware_image(f): FORMAT 'ELF' is none of BINARY, IHEX, SREC"
    "list_format|ostrel_add_image(i): FORMAT 'IHEX;SREC' is a list; give one of its values"
    "list_base|ostrel_add_firmware_image(f): BASE_ADDRESS '0;4' is a list; give one number"
    "firmware_objdump FORMAT IHEX|ostrel_add_firmware_image(f): neither CMAKE_OBJDUMP nor CMAKE_READELF is set"
    "firmware_objdump FORMAT SREC|ostrel_add_firmware_image(f): neither CMAKE_OBJDUMP nor CMAKE_READELF is set"
    "firmware_objdump BASE_ADDRESS 0|ostrel_add_firmware_image(f): neither CMAKE_OBJDUMP nor CMAKE_READELF is set"
    "firmware_objdump FORMAT BINARY|"
    "firmware_objdump FORMAT IHEX BASE_ADDRESS 0x100000000|"
    "flash_outputs|"
    "flash_output_claimed|ostrel_add_firmware_image(f): ${build}/f.srec is written by i (ostrel_add_image) already"
    # The line ends and the C style: their values only, in upper case, as
    # every choice; none given without a value; the raw image of a program
    # has no lines, and neither image takes a C style.
    "eval ostrel_add_array(TARGET a INPUT data.bin LINE_ENDS lf)|ostrel_add_array(a): LINE_ENDS 'lf' is none of CR, LF, CRLF"
    "eval ostrel_add_array(TARGET a INPUT data.bin C_STYLE C90)|ostrel_add_array(a): C_STYLE 'C90' is none of CLASSIC, ISO"
    "eval ostrel_add_array(TARGET a INPUT data.bin LINE_ENDS)|ostrel_add_array(a): LINE_ENDS '' is none of CR, LF, CRLF"
    "eval ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 C_STYLE iso)|ostrel_add_crc_table(t): C_STYLE 'iso' is none of CLASSIC, ISO"
    "eval ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 LINE_ENDS LFCR)|ostrel_add_crc_table(t): LINE_ENDS 'LFCR' is none of CR, LF, CRLF"
    "sdcc eval ostrel_add_crc_table(TARGET t CRC_TYPE CRC-32 C_STYLE \"\")|ostrel_add_crc_table(t): C_STYLE '' is none of CLASSIC, ISO"
    "eval ostrel_add_image(TARGET i INPUT data.bin FORMAT IHEX LINE_ENDS NL)|ostrel_add_image(i): LINE_ENDS 'NL' is none of CR, LF, CRLF"
    "eval ostrel_add_image(TARGET i INPUT data.bin C_STYLE ISO)|ostrel_add_image(i): unknown arguments: C_STYLE;ISO"
    "eval ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT SREC LINE_ENDS crlf)|ostrel_add_firmware_image(f): LINE_ENDS 'crlf' is none of CR, LF, CRLF"
    "eval ostrel_add_firmware_image(TARGET f EXECUTABLE program LINE_ENDS LF)|ostrel_add_firmware_image(f): LINE_ENDS is for a flash file (FORMAT IHEX or SREC): the raw image has no lines"
    "eval ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT BINARY LINE_ENDS)|ostrel_add_firmware_image(f): LINE_ENDS is for a flash file (FORMAT IHEX or SREC): the raw image has no lines"
    "eval ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT IHEX C_STYLE ISO)|ostrel_add_firmware_image(f): unknown arguments: C_STYLE;ISO"
    "list_line_ends|ostrel_add_array(a): LINE_ENDS 'LF;CR' is a list; give one of its values"
    "list_c_style|ostrel_add_crc_table(t): C_STYLE 'ISO;CLASSIC' is a list; give one of its values"
    "eval ostrel_add_image(TARGET i INPUT data.bin LINE_ENDS CRLF)|"
    "eval ostrel_add_firmware_image(TARGET f EXECUTABLE program FORMAT SREC LINE_ENDS CR)|")
  string(FIND "${case_reason}" "|" at)
  string(SUBSTRING "${case_reason}" 0 ${at} case)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${case_reason}" ${at} -1 reason)
  configure_case("${case}" "${reason}")
endforeach()

# The command lines that the options give, read back from the settings
# file: each option reaches its key with its value as written (numbers are
# the tool's to read, as SIZE's are), in the order that earlier versions
# passed the keys, the catalogue start last; a program's image also gives
# objcopy its options (a FILL that is a byte as the gap fill) and the raw
# image. Without the new options the lines are those of before.
# FORMAT gives -af and the file's default suffix, BASE_ADDRESS -ba as
# written; a program's flash file or BASE_ADDRESS also gives objdump and
# readelf (either empty where CMake has none) and the base address as a
# number for the address check (empty: none given, the address read is
# passed on), and nothing of them otherwise.
set(data "${refused}/data.bin")
set(raw "${build}/ostrel_generated/a/a.raw")
set(objcopy "/opt/cross/bin/objcopy -O binary")
set(objdump "/opt/cross/bin/objdump -h -w")
set(readelf "/opt/cross/bin/readelf -S -l -W")
foreach(case_args
    "args_array|-cm quiet -sn ${data} -tn a.c -hn a.h -an a -aq const -ct CRC-32 -co high -af string -ci 0xffffffff"
    "args_array_fields|-cm quiet -sn ${data} -tn a.c -hn a.h -an a -aq const -ct CRC-32 -co high -cp 0x10 -cb 4 -ce 020 -lp -4 -af string -ci 0xffffffff"
    "args_image|-cm quiet -sn ${data} -tn a.bin -hn a.h -af binary -an a -aq const -as 8 -ct CRC-8 -cf catalogue"
    "args_image_fields|-cm quiet -sn ${data} -tn a.bin -hn a.h -af binary -an a -cb 2 -lp 0"
    "args_firmware|-cm quiet -sn ${raw} -tn a.bin -af binary -as 64 -fv 0377 -ct CRC-16/XMODEM -cf catalogue -cp 8 -ce 32|${objcopy} --gap-fill 255"
    "args_firmware_register|-cm quiet -sn ${raw} -tn a.bin -af binary -fv 300 -ct CRC-32 -co high -lp 4 -ci 0xffffffff|${objcopy}"
    "args_firmware_plain|-cm quiet -sn ${raw} -tn a.bin -af binary|${objcopy}"
    "args_image_binary|-cm quiet -sn ${data} -tn a.bin -hn a.h -af binary -an a -aq const"
    "args_image_base|-cm quiet -sn ${data} -tn a.bin -hn a.h -af binary -ba 0x100 -an a -aq const -ct CRC-16/XMODEM -cf catalogue"
    "args_image_ihex|-cm quiet -sn ${data} -tn a.hex -hn a.h -af ihex -ba 0x08000000 -an a -aq const -as 8"
    "args_image_srec|-cm quiet -sn ${data} -tn a.srec -hn a.h -af srec -ba 010 -an a"
    "args_firmware_ihex|-cm quiet -sn ${raw} -tn a.hex -af ihex -as 64|${objcopy}|${objdump}|${readelf}|"
    "args_firmware_srec|-cm quiet -sn ${raw} -tn a.srec -af srec -ba 0x08000000|${objcopy}|${objdump}|${readelf}|134217728"
    "args_firmware_base|-cm quiet -sn ${raw} -tn a.bin -af binary -ba 020000000000|${objcopy}|${objdump}|${readelf}|2147483648"
    "args_firmware_readelf|-cm quiet -sn ${raw} -tn a.hex -af ihex|${objcopy}||${readelf}|"
    "args_firmware_objdump|-cm quiet -sn ${raw} -tn a.srec -af srec|${objcopy}|${objdump}||"
    "args_firmware_bad_base|-cm quiet -sn ${raw} -tn a.hex -af ihex -ba 0x100000000|${objcopy}"
    # LINE_ENDS and C_STYLE reach -le and -cs in lower case, before the
    # catalogue start; a table under SDCC gets -cs iso unless C_STYLE is
    # given, an array there nothing of it, and AUTO the list form.
    "eval ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-32 LINE_ENDS LF C_STYLE ISO ARRAY_FORM STRING)|-cm quiet -sn ${data} -tn a.c -hn a.h -an a -aq const -ct CRC-32 -af string -le lf -cs iso -ci 0xffffffff"
    "eval ostrel_add_array(TARGET a INPUT data.bin C_STYLE CLASSIC LINE_ENDS CR)|-cm quiet -sn ${data} -tn a.c -hn a.h -an a -aq const -le cr -cs classic"
    "eval ostrel_add_crc_table(TARGET a CRC_TYPE CRC-16/MODBUS LINE_ENDS CRLF)|-cm quiet -ct CRC-16/MODBUS -un a.c -hn a.h -an a_table -fn a_update -dq const -le crlf"
    "eval ostrel_add_crc_table(TARGET a CRC_TYPE CRC-8 C_STYLE ISO ITEMS_IN_ROW 4)|-cm quiet -ct CRC-8 -un a.c -hn a.h -an a_table -fn a_update -dq const -ir 4 -cs iso"
    "sdcc eval ostrel_add_crc_table(TARGET a CRC_TYPE CRC-8)|-cm quiet -ct CRC-8 -un a.c -hn a.h -an a_table -fn a_update -dq const -cs iso"
    "sdcc eval ostrel_add_crc_table(TARGET a CRC_TYPE CRC-32 LINE_ENDS LF C_STYLE CLASSIC)|-cm quiet -ct CRC-32 -un a.c -hn a.h -an a_table -fn a_update -dq const -le lf -cs classic"
    "sdcc eval ostrel_add_array(TARGET a INPUT data.bin CRC_TYPE CRC-16/MODBUS ARRAY_FORM AUTO)|-cm quiet -sn ${data} -tn a.c -hn a.h -an a -aq const -ct CRC-16/MODBUS -ci 0xffff"
    "eval ostrel_add_image(TARGET a INPUT data.bin FORMAT SREC LINE_ENDS LF)|-cm quiet -sn ${data} -tn a.srec -hn a.h -af srec -an a -aq const -le lf"
    "eval ostrel_add_image(TARGET a INPUT data.bin CRC_TYPE CRC-8 LINE_ENDS CR)|-cm quiet -sn ${data} -tn a.bin -hn a.h -af binary -an a -aq const -ct CRC-8 -le cr -ci 0x0"
    "args_firmware_lines|-cm quiet -sn ${raw} -tn a.hex -af ihex -le crlf|${objcopy}|${objdump}|${readelf}|")
  string(REPLACE "|" ";" case_args "${case_args}")
  list(GET case_args 0 case)
  list(GET case_args 1 wanted)
  set(wanted_objcopy "")
  set(wanted_objdump "")
  set(wanted_readelf "")
  set(wanted_base "")
  list(LENGTH case_args fields)
  if(fields GREATER_EQUAL 3)
    list(GET case_args 2 wanted_objcopy)
  endif()
  if(fields EQUAL 6)
    list(GET case_args 3 wanted_objdump)
    list(GET case_args 4 wanted_readelf)
    list(GET case_args 5 wanted_base)
  endif()
  configure_case("${case}" "")
  unset(OSTREL_OBJCOPY)
  unset(OSTREL_RAW)
  unset(OSTREL_OBJDUMP)
  unset(OSTREL_READELF)
  unset(OSTREL_BASE_ADDRESS)
  include("${build}/ostrel_generated/a/settings.cmake")
  string(REPLACE ";" " " args "${OSTREL_ARGS}")
  string(REPLACE ";" " " objcopy_args "${OSTREL_OBJCOPY}")
  string(REPLACE ";" " " objdump_args "${OSTREL_OBJDUMP}")
  string(REPLACE ";" " " readelf_args "${OSTREL_READELF}")
  if(NOT args STREQUAL wanted OR NOT objcopy_args STREQUAL wanted_objcopy
     OR NOT (wanted_objcopy STREQUAL "" OR OSTREL_RAW STREQUAL raw))
    fail("${case}: the command line\n  ${args}\nnot\n  ${wanted}\n"
      "objcopy '${objcopy_args}' (raw image '${OSTREL_RAW}'), not '${wanted_objcopy}'")
  endif()
  file(READ "${build}/ostrel_generated/a/settings.cmake" settings)
  if(NOT objdump_args STREQUAL wanted_objdump OR NOT readelf_args STREQUAL wanted_readelf
     OR NOT "${OSTREL_BASE_ADDRESS}" STREQUAL wanted_base
     OR (fields LESS 6 AND settings MATCHES "OSTREL_OBJDUMP|OSTREL_READELF|OSTREL_BASE_ADDRESS"))
    fail("${case}: the address check's objdump '${objdump_args}', readelf '${readelf_args}' "
      "and base address '${OSTREL_BASE_ADDRESS}', not '${wanted_objdump}', '${wanted_readelf}' "
      "and '${wanted_base}':\n${settings}")
  endif()
  # Calls without FORMAT and BASE_ADDRESS write the settings of before,
  # byte for byte.
  set(wanted_settings "")
  if(case STREQUAL "args_firmware_plain")
    string(CONCAT wanted_settings
      "set(OSTREL_ARGS [==[-cm]==] [==[quiet]==] [==[-sn]==] [==[${raw}]==] "
      "[==[-tn]==] [==[a.bin]==] [==[-af]==] [==[binary]==])\n"
      "set(OSTREL_OBJCOPY [==[/opt/cross/bin/objcopy]==] [==[-O]==] [==[binary]==])\n"
      "set(OSTREL_RAW [==[${raw}]==])\n")
  elseif(case STREQUAL "args_image_fields")
    string(CONCAT wanted_settings
      "set(OSTREL_ARGS [==[-cm]==] [==[quiet]==] [==[-sn]==] [==[${data}]==] "
      "[==[-tn]==] [==[a.bin]==] [==[-hn]==] [==[a.h]==] [==[-af]==] [==[binary]==] "
      "[==[-an]==] [==[a]==] [==[-cb]==] [==[2]==] [==[-lp]==] [==[0]==])\n")
  endif()
  if(NOT wanted_settings STREQUAL "")
    string(PREPEND wanted_settings
      "# Made by OstrelFunctions.cmake: the run of OstrelGenerate.cmake for one target.\n")
    if(NOT settings STREQUAL wanted_settings)
      fail("${case}: the settings file is not that of before:\n${settings}\nnot\n${wanted_settings}")
    endif()
  endif()
endforeach()

# Tools that fail in the build: the tool's error line on its standard
# error, the command line and the status with its meaning, not the help
# page nor any other console text.
set(failing "${WORK_DIR}/failing")
file(WRITE "${failing}/data.bin" "0123456789")
file(WRITE "${failing}/main.c" "int main(void) { return 0; }\n")
file(MAKE_DIRECTORY "${failing}/folder")
file(WRITE "${failing}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(failing C)
find_package(ostrel REQUIRED)
ostrel_add_array(TARGET badfill INPUT data.bin SIZE 20 FILL 300)
ostrel_add_array(TARGET folder INPUT folder)
ostrel_add_array(TARGET badcrc INPUT data.bin CRC_TYPE CRC-16/NOSUCH)
ostrel_add_array(TARGET badname INPUT data.bin CRC_TYPE foo CRC_INIT 0x12345)
ostrel_add_crc_table(TARGET badtable CRC_TYPE CRC-24/OPENPGP)
ostrel_add_crc_table(TARGET badrow CRC_TYPE CRC-32 ITEMS_IN_ROW 0)
ostrel_add_image(TARGET badimage INPUT data.bin SIZE 4)
ostrel_add_image(TARGET badoffset INPUT data.bin CRC_TYPE CRC-32 CRC_OFFSET abc)
ostrel_add_array(TARGET outside INPUT data.bin CRC_TYPE CRC-32 CRC_OFFSET 100)
add_executable(program main.c)
ostrel_add_firmware_image(TARGET badfirmwarefill EXECUTABLE program FILL 300)
# A BASE_ADDRESS that is not the program's own.
ostrel_add_firmware_image(TARGET badbase EXECUTABLE program FORMAT SREC BASE_ADDRESS 0x7FFF0000)
# An objdump whose section list has no load addresses and flags (LLVM's,
# which CMake takes for clang), and no readelf.
find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-16 llvm-objdump-15 llvm-objdump-14)
if(LLVM_OBJDUMP)
  set(CMAKE_OBJDUMP "${LLVM_OBJDUMP}")
  set(CMAKE_READELF "")
  ostrel_add_firmware_image(TARGET llvmobjdump EXECUTABLE program FORMAT IHEX)
endif()
# An objdump and a readelf that print nothing of sections.
set(CMAKE_OBJDUMP echo)
set(CMAKE_READELF true)
ostrel_add_firmware_image(TARGET noaddress EXECUTABLE program FORMAT SREC)
unset(CMAKE_OBJDUMP)
unset(CMAKE_READELF)
# An objcopy that fails.
set(CMAKE_OBJCOPY false)
ostrel_add_firmware_image(TARGET badobjcopy EXECUTABLE program)
]==])
run("configure failing" "${CMAKE_COMMAND}" -S "${failing}" -B "${failing}/build" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}")
set(console_lines "Options list:;Known algorithms for CRC calculate:;HELP!;Open source file;Complete!")
function(check_failing target wanted)
  run_failing("the build of ${target}" "${wanted}" "${console_lines}"
    "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target ${target})
endfunction()
check_failing(badfill
  "ostrel: Program error: argument for key -fv (fill value) is invalid! 300\n;-as 20 -fv 300;exit status 255 (the command line was refused)")
check_failing(folder
  "ostrel: ${failing}/folder: System error 21: Is a directory\n;exit status 21 (a system error)")
check_failing(badcrc
  "ostrel: Program error: Unknown CRC type for key -ct (CRC type)! CRC-16/NOSUCH\n;exit status 255 (the command line was refused)")
# A name the catalogue does not hold gets no check and no start value when
# the project is configured: the tool refuses the name.
run_failing("the build of badname"
  "ostrel: Program error: Unknown CRC type for key -ct (CRC type)! foo\n;-ct foo -ci 0x12345\n"
  "${console_lines};wider"
  "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target badname)
check_failing(badtable
  "pellik: Program error: Unknown CRC type for key -ct (CRC type)! CRC-24/OPENPGP\n;exit status 255 (the command line was refused)")
check_failing(badimage
  "Program error: Specified size (4 bytes) of the array is less than the size of the source!\n;-af binary;exit status")
check_failing(badrow
  "pellik: Program error: argument for key -a (items in row) is invalid! 0\n;exit status 255 (the command line was refused)")
check_failing(badoffset
  "ostrel: Program error: argument for key -cp (CRC position) is invalid! abc\n;-cp abc;exit status 255 (the command line was refused)")
check_failing(outside
  "ostrel: ${failing}/data.bin: Program error: CRC position is outside the array!\n;exit status 1 (a check of the tool's own failed)")
# The fill that is no byte is the tool's to refuse; objcopy, run first,
# does not cut it to a byte.
run_failing("the build of badfirmwarefill"
  "ostrel: Program error: argument for key -fv (fill value) is invalid! 300\n;exit status 255 (the command line was refused)"
  "${console_lines};gap-fill"
  "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target badfirmwarefill)
# A BASE_ADDRESS that differs from the address of the program's first
# byte (the lowest of objcopy's own S-records of it): both named, and the
# tool does not run.
run("build the failing project's program" "${CMAKE_COMMAND}" --build "${failing}/build"
  --config "${CONFIG}" --target program)
file(STRINGS "${failing}/build/CMakeCache.txt" objcopy REGEX "^CMAKE_OBJCOPY:")
string(REGEX REPLACE "^[^=]*=" "" objcopy "${objcopy}")
program_file("${failing}/build" failing_program)
run("objcopy -O srec" "${objcopy}" -O srec "${failing_program}" "${failing}/program.srec")
srec_first_address("${failing}/program.srec" first_address)
hex8(${first_address} first_address)
run_failing("the build of badbase"
  "BASE_ADDRESS is 0x7FFF0000, but the program's image starts at ${first_address} "
  "${console_lines};-cm quiet"
  "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target badbase)
if(EXISTS "${failing}/build/badbase.srec")
  fail("the build of badbase wrote badbase.srec")
endif()
# Where neither objdump nor readelf gives the load addresses: what each
# gave, both variables named, and the tool does not run. LLVM's objdump
# without a readelf:
set(either "\nSet CMAKE_OBJDUMP to GNU objdump (of binutils) or CMAKE_READELF to readelf (of binutils or LLVM) for the program's target.")
file(STRINGS "${failing}/build/CMakeCache.txt" llvm_objdump REGEX "^LLVM_OBJDUMP:.*=.")
if(llvm_objdump)
  run_failing("the build of llvmobjdump"
    "${failing_program}: the load addresses of its sections cannot be read:\n;-h -w ${failing_program}\nlists no load address (LMA) and no flags of the sections.\nCMAKE_READELF is not set.${either}"
    "${console_lines};-cm quiet"
    "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target llvmobjdump)
endif()
# An objdump and a readelf whose texts are neither's.
run_failing("the build of noaddress"
  "\necho -h -w ${failing_program}\nlists no load address (LMA) and no flags of the sections.\ntrue -S -l -W ${failing_program}\nlists no section headers and program headers as readelf does.${either}"
  "${console_lines};-cm quiet"
  "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target noaddress)
if(EXISTS "${failing}/build/noaddress.srec")
  fail("the build of noaddress wrote noaddress.srec")
endif()
# A failing objcopy: its command line and status, and no meaning of the
# tool's statuses; the tool does not run.
run_failing("the build of badobjcopy"
  "\nfalse -O binary ;/badobjcopy.raw\nfailed with exit status 1.\n"
  "${console_lines};the tool's own;-cm quiet"
  "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target badobjcopy)

file(REMOVE_RECURSE "${WORK_DIR}")
