# functions_test.cmake: what ostrel_add_array() and ostrel_add_crc_table()
# promise a project, checked by building small projects against an
# installed copy of the tools. Run by CTest as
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
#   its own reflection (CRC-16/RIELLO);
# - an empty input;
# - no warning under -Wall -Wextra -Wpedantic -Werror with each compiler,
#   C99 to C17, and no forced position-independent code;
# - the options refused when the project is configured;
# - a failing tool: its error lines, command line and status, never its
#   help page; a system error named only when the tool reported one; the
#   console read in pieces (a fake tool that prints more than one piece).
# WORK_DIR is removed at the end, also after a failure.
cmake_minimum_required(VERSION 3.21)

set(prefix "${WORK_DIR}/prefix")

function(fail)
  string(JOIN "" text ${ARGN})
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command and leaves its status in run_status and its output in
# run_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(run_status "${status}" PARENT_SCOPE)
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

# Runs a command; fails the test with its output unless it exits 0.
function(run_ok what)
  run(${ARGN})
  if(NOT run_status STREQUAL "0")
    fail("${what} failed (${run_status}):\n${run_output}")
  endif()
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# Runs a command that must fail and whose output must hold every text of
# the list wanted and none of the list unwanted.
function(run_failing what wanted unwanted)
  run(${ARGN})
  if(run_status STREQUAL "0")
    fail("${what} succeeded:\n${run_output}")
  endif()
  foreach(text IN LISTS wanted)
    string(FIND "${run_output}" "${text}" at)
    if(at EQUAL -1)
      fail("${what} did not show '${text}':\n${run_output}")
    endif()
  endforeach()
  foreach(text IN LISTS unwanted)
    if(text STREQUAL "")
      continue()
    endif()
    string(FIND "${run_output}" "${text}" at)
    if(NOT at EQUAL -1)
      fail("${what} showed '${text}':\n${run_output}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run_ok("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}")

# The project under test. Every array and table is made once per C
# standard, so that each standard compiles the generated files under the
# strict warnings; the program checks the C99 ones.
set(src "${WORK_DIR}/features")
file(MAKE_DIRECTORY "${src}")
file(WRITE "${src}/check.txt" "123456789")
file(WRITE "${src}/other.txt" "Other image")
file(WRITE "${src}/empty.bin" "")
file(WRITE "${src}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(features C)
find_package(ostrel 1.1 REQUIRED)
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
  ostrel_add_crc_table(TARGET crc32_${std} CRC_TYPE CRC-32)
  ostrel_add_crc_table(TARGET riello_table_${std} CRC_TYPE CRC-16/RIELLO)
  ostrel_add_crc_table(TARGET writable_table_${std} CRC_TYPE CRC-16/MODBUS DATA_QUALIFIERS ""
    ARRAY_NAME g_wModbus${std} FUNCTION_NAME Modbus${std}_Update)
endforeach()
get_target_property(pic check_99 POSITION_INDEPENDENT_CODE)
if(pic)
  message(FATAL_ERROR "the generated library forces position-independent code")
endif()
add_executable(features main.c)
target_link_libraries(features PRIVATE check_99 other-99 writable_99 riello_99 empty_99 given_99
  crc32_99 riello_table_99 writable_table_99)
]==])
file(WRITE "${src}/main.c" [==[
/* Checks the C99 arrays and tables against the catalogue's values. */
#include <stdio.h>

#include "check_99.h"
#include "crc32_99.h"
#include "empty_99.h"
#include "given_99.h"
#include "other-99.h"
#include "riello_99.h"
#include "riello_table_99.h"
#include "writable_99.h"
#include "writable_table_99.h"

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

    /* Two arrays without names of their own are two arrays. */
    Expect(check_99[0] == '1' && other_99[0] == 'O', "separate default names");
    Expect(OTHER_99_SIZE == 11 && OTHER_99_CRC_SIZE == 0, "sizes without CRC");
    Expect(EMPTY_99_SIZE == 0 && EMPTY_99_DATA_SIZE == 0, "empty input");
    Expect(wModbus == 0, "function without data qualifiers");

    writable_99[0] = 'W';
    Expect(writable_99[0] == 'W', "writable array");

    if (g_nFailures == 0)
        printf("all checks passed\n");
    return g_nFailures == 0 ? 0 : 1;
}
]==])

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
  run_ok("configure with ${compiler}" "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${GENERATOR}"
    "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${compiler}" "-DCMAKE_PREFIX_PATH=${prefix}")
  run_ok("build with ${compiler}" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}" --parallel 4)
  set(exe "${bin}/features")
  if(NOT EXISTS "${exe}")
    set(exe "${bin}/${CONFIG}/features")
  endif()
  run_ok("the program built with ${compiler}" "${exe}")
  if(NM)
    run_ok("nm" "${NM}" "${exe}")
    foreach(symbol_type "check_99 [rR]" "other_99 [rR]" "riello_99 [rR]"
                        "crc32_99_table [rR]" "writable_99 [dD]")
      string(REPLACE " " ";" symbol_type "${symbol_type}")
      list(GET symbol_type 0 symbol)
      list(GET symbol_type 1 type)
      if(NOT run_output MATCHES "[0-9a-f]+ ${type} ${symbol}\n")
        fail("${compiler}: ${symbol} is not of the type ${type}:\n${run_output}")
      endif()
    endforeach()
  endif()
endforeach()

# Options refused when the project is configured, each with its reason.
set(refused "${WORK_DIR}/refused")
file(WRITE "${refused}/data.bin" "x")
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
elseif(CASE STREQUAL "static_word")
  # "static" inside a longer word is no storage class.
  ostrel_add_array(TARGET a INPUT data.bin QUALIFIERS "__attribute__((section(\".statics\"))) const")
endif()
]==])
foreach(case_reason "static|QUALIFIERS 'const static' hold static" "array_name|ARRAY_NAME '9lives' is not a C identifier"
                    "function_name|FUNCTION_NAME 'crc-update' is not a C identifier"
                    "table_name|ARRAY_NAME '' is not a C identifier"
                    "control|DATA_QUALIFIERS holds a control character")
  string(REPLACE "|" ";" case_reason "${case_reason}")
  list(GET case_reason 0 case)
  list(GET case_reason 1 reason)
  run_failing("configure with ${case}" "${reason}" "" "${CMAKE_COMMAND}" -S "${refused}"
    -B "${refused}/build" -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCASE=${case}")
endforeach()
run_ok("configure with a section name holding the word" "${CMAKE_COMMAND}" -S "${refused}"
  -B "${refused}/build" -DCASE=static_word)

# Tools that fail in the build: the error line, the command line and the
# status with its meaning, not the help page.
set(failing "${WORK_DIR}/failing")
file(WRITE "${failing}/data.bin" "0123456789")
file(MAKE_DIRECTORY "${failing}/folder")
file(WRITE "${failing}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.21)
project(failing C)
find_package(ostrel REQUIRED)
ostrel_add_array(TARGET badfill INPUT data.bin SIZE 20 FILL 300)
ostrel_add_array(TARGET folder INPUT folder)
ostrel_add_array(TARGET badcrc INPUT data.bin CRC_TYPE CRC-16/NOSUCH)
]==])
run_ok("configure failing" "${CMAKE_COMMAND}" -S "${failing}" -B "${failing}/build" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}")
set(help_lines "Options list:;Known algorithms for CRC calculate:;HELP!")
function(check_failing target wanted unwanted)
  run_failing("the build of ${target}" "${wanted};${target}.log" "${help_lines};${unwanted}"
    "${CMAKE_COMMAND}" --build "${failing}/build" --config "${CONFIG}" --target ${target})
endfunction()
check_failing(badfill
  "Program error: argument for key -fv (fill value) is invalid! 300;-as 20 -fv 300;exit status 255 (the command line was refused)"
  "system error")
check_failing(folder
  "System error 21: Is a directory;exit status 21 (the tool reported a system error)" "")
check_failing(badcrc
  "Program error: Unknown CRC type for key -ct (CRC type)! CRC-16/NOSUCH;exit status 255 (the command line was refused)"
  "system error")

# The build step alone, with stand-in tools that print more than one piece
# of progress reports (without a line feed) and error lines, one of them
# across the border of two pieces.
set(step "${WORK_DIR}/step")
file(MAKE_DIRECTORY "${step}")
file(WRITE "${step}/settings.cmake" [==[
set(OSTREL_ARGS -sn in.bin -tn step.c)
set(OSTREL_KIND array)
set(OSTREL_TARGET step)
set(OSTREL_PREFIX STEP)
set(OSTREL_DEFAULT_INIT 0)
]==])
# Runs the build step with the stand-in tool name.sh, made of the shell
# commands in script; it must fail showing wanted and not unwanted.
function(check_step name script wanted unwanted)
  file(WRITE "${step}/${name}.sh" "#!/bin/sh\n${script}\n")
  file(CHMOD "${step}/${name}.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  run_failing("the build step with ${name}.sh" "${wanted}" "${unwanted}"
    "${CMAKE_COMMAND}" -E chdir "${step}" "${CMAKE_COMMAND}" "-DOSTREL_TOOL=${step}/${name}.sh"
    "-DOSTREL_SETTINGS=${step}/settings.cmake" -P "${SOURCE_DIR}/cmake/OstrelGenerate.cmake")
endfunction()

# 1048570 bytes of reports: a message after them runs from byte 1048571
# across the end of the first piece.
set(progress "yes -- '-1% Ready' | head -c 1048570 | tr '\\n' '\\r'")
check_step(eperm "${progress}
printf '\\r\\n-Program error: first\\r\\n'
${progress}
printf 'System error 1: Operation not permitted\\r\\n' >&2
exit 1"
  "-Program error: first;System error 1: Operation not permitted;exit status 1 (the tool reported a system error)"
  "a check of the tool's own")
check_step(check "${progress}
printf '\\r\\n-Program error: own check\\r\\n'
exit 1"
  "-Program error: own check;exit status 1 (a check of the tool's own failed)" "system error")
check_step(many "i=0
while [ $i -lt 30 ]; do printf 'Program error: line %d\\r\\n' $i; i=$((i+1)); done
exit 255"
  "Program error: line 19;(more error lines follow in the log)" "Program error: line 20")
check_step(silent "${progress}
kill -9 $$"
  "printed no error line" "Ready")
# A console longer than the two searched ends (4 MiB each): the messages
# before and after the reports are found; a run without messages says
# what was not searched.
set(long_progress "yes -- '-1% Ready' | head -c 10485760 | tr '\\n' '\\r'")
check_step(long "printf 'Program error: before the rows\\r\\n'
${long_progress}
printf '\\r\\nSystem error 5: Input/output error\\r\\n' >&2
exit 5"
  "Program error: before the rows;System error 5: Input/output error;exit status 5 (the tool reported a system error)"
  "Ready")
check_step(long_silent "${long_progress}
exit 1"
  "printed no error line in the first and last 4194304 bytes" "Ready")
# The input's name in the header's comment is escaped as the tools escape
# names in theirs: a control character becomes "?". (A bare file name
# cannot hold the "/" of a comment's end.)
run_ok("ostrel for the escape check" "${prefix}/bin/ostrel" -sn "${src}/check.txt" -tn "${step}/ready.c")
string(ASCII 1 control)
file(WRITE "${step}/escape.cmake" "set(OSTREL_ARGS)
set(OSTREL_KIND array)
set(OSTREL_TARGET escape)
set(OSTREL_PREFIX ESCAPE)
set(OSTREL_DEFAULT_INIT 0)
set(OSTREL_CRC_BYTES 0)
set(OSTREL_ARRAY_NAME g_chData)
set(OSTREL_QUALIFIERS const)
set(OSTREL_INPUT [==[/in/we\tird${control}*name.bin]==])
")
file(WRITE "${step}/copy.sh" "#!/bin/sh\ncp ready.c escape.c\n")
file(CHMOD "${step}/copy.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
run_ok("the build step with copy.sh" "${CMAKE_COMMAND}" -E chdir "${step}" "${CMAKE_COMMAND}"
  "-DOSTREL_TOOL=${step}/copy.sh" "-DOSTREL_SETTINGS=${step}/escape.cmake"
  -P "${SOURCE_DIR}/cmake/OstrelGenerate.cmake")
file(READ "${step}/escape.h" header)
string(FIND "${header}" " * escape.c from we?ird?*name.bin. Made at build time" at)
if(at EQUAL -1)
  fail("the header does not show the input's name escaped:\n${header}")
endif()
string(FIND "${header}" "${control}" at)
if(NOT at EQUAL -1)
  fail("the header holds a control character:\n${header}")
endif()

# A run that reports success but makes no file.
check_step(nofile "exit 0" "exit status 0 (no file was written)" "")

file(REMOVE_RECURSE "${WORK_DIR}")
