#!/usr/bin/env bash
# sdcc_functions_test.sh SOURCE_DIR TOOLS_DIR WORK_DIR GENERATOR: the CMake
# functions in a project whose C compiler is SDCC (for the 8051, large
# model), the tools' sources added with add_subdirectory and the prebuilt
# tools of TOOLS_DIR taken for the build machine, as a firmware project
# adopts them:
# - the tables of CRC-8, CRC-16/MODBUS and CRC-32 get -cs iso without
#   C_STYLE, and their units compile under SDCC (the classic unit does not:
#   the ";" after the function's closing brace is a syntax error there,
#   and the 8-bit update crashes SDCC 4.2);
# - ARRAY_FORM AUTO is the list form there (SDCC warns on the string
#   form), and the array compiles;
# - the program that checks the array's CRC with the table links.
# CMake 3.25 finds SDCC's librarian sdar but archives with the ar found
# before it, whose libraries SDCC's linker cannot read: CMAKE_AR is given.
# Exits 77 (skipped) without sdcc and sdar.
set -u
source_dir=$1
tools_dir=$2
work_dir=$3
generator=$4

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (Debian: sdcc)" sdcc sdar
fresh_dir "$work_dir"
src=$work_dir/src
bin=$work_dir/build
mkdir -p "$src"
printf '123456789' > "$src/check.txt"
cat > "$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.21)
project(sdcc_functions C)
add_subdirectory("${OSTREL_SOURCE_DIR}" ostrel EXCLUDE_FROM_ALL)
ostrel_add_array(TARGET image INPUT check.txt CRC_TYPE CRC-16/MODBUS ARRAY_FORM AUTO)
ostrel_add_crc_table(TARGET crc8 CRC_TYPE CRC-8)
ostrel_add_crc_table(TARGET crc16 CRC_TYPE CRC-16/MODBUS)
ostrel_add_crc_table(TARGET crc32 CRC_TYPE CRC-32)
add_executable(check main.c)
target_link_libraries(check PRIVATE image crc8 crc16 crc32)
EOF
cat > "$src/main.c" <<'EOF'
/* The array's stored CRC-16/MODBUS (low byte first, after the data)
   against the table's function, and each table's check value: 0 when all
   agree. */
#include "crc16.h"
#include "crc32.h"
#include "crc8.h"
#include "image.h"

static const unsigned char g_chCheck[9] = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };

int main(void)
{
    unsigned int wStored = image[IMAGE_DATA_SIZE] | (unsigned int)image[IMAGE_DATA_SIZE + 1] << 8;
    int nBad = 0;

    if (crc16_update(IMAGE_CRC_START, image, IMAGE_DATA_SIZE) != wStored)
        nBad++;
    if ((crc8_update(CRC8_START, g_chCheck, 9) ^ CRC8_XOROUT) != CRC8_CHECK)
        nBad++;
    if ((crc32_update(CRC32_START, g_chCheck, 9) ^ CRC32_XOROUT) != CRC32_CHECK)
        nBad++;
    return nBad;
}
EOF

if ! cmake -S "$src" -B "$bin" -G "$generator" -DCMAKE_SYSTEM_NAME=Generic -DCMAKE_C_COMPILER=sdcc \
        "-DCMAKE_C_FLAGS=-mmcs51 --model-large" -DCMAKE_AR="$(command -v sdar)" \
        -DOSTREL_SOURCE_DIR="$source_dir" \
        -DOSTREL_HOST_TOOLS_DIR="$tools_dir" >"$work_dir/configure.log" 2>&1; then
    cat "$work_dir/configure.log"
    fail "the SDCC project was not configured"
    finish
fi
grep -q '^set(CMAKE_C_COMPILER_ID "SDCC")' "$bin"/CMakeFiles/*/CMakeCCompiler.cmake ||
    fail "CMake did not take sdcc for SDCC"

# The keys the rules pass, as the settings files hold them.
for table in crc8 crc16 crc32; do
    grep -qF '[==[-cs]==] [==[iso]==]' "$bin/ostrel_generated/$table/settings.cmake" ||
        fail "$table: no -cs iso under SDCC: $(cat "$bin/ostrel_generated/$table/settings.cmake")"
done
grep -qF '[==[-af]==]' "$bin/ostrel_generated/image/settings.cmake" &&
    fail "ARRAY_FORM AUTO is not the list form under SDCC: $(cat "$bin/ostrel_generated/image/settings.cmake")"

if ! cmake --build "$bin" >"$work_dir/build.log" 2>&1; then
    cat "$work_dir/build.log"
    fail "the SDCC project did not build"
fi
[ -e "$bin/check.ihx" ] || fail "no program check.ihx was linked"
grep -qF $'\r\t0x31, 0x32, 0x33, ' "$bin/ostrel_generated/image/image.c" ||
    fail "image.c does not hold the list form"

[ "$failures" -eq 0 ] && rm -rf "$work_dir"
finish "the CMake functions under SDCC: ISO tables that compile, the list form for AUTO"
