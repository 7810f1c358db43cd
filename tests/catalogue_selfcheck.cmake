# catalogue_selfcheck.cmake: catalogue_test.cmake fails on a copy of
# cmake/OstrelCatalogue.cmake with one row's start value changed, naming
# that row in both forms. Run by CTest as
#
#   cmake -DROWS=<catalogue_rows program> [-DEMULATOR=<emulator>]
#         -DSOURCE_DIR=<ostrel sources> -DWORK_DIR=<scratch folder> -P catalogue_selfcheck.cmake
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/testlib.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
file(READ "${SOURCE_DIR}/cmake/OstrelCatalogue.cmake" text)
# CRC-16/RIELLO starts from 0xb2aa: the copy says 0xb2ab.
string(REGEX REPLACE "(\n  CRC-16/RIELLO +16 +)0xb2aa( )" "\\10xb2ab\\2" changed "${text}")
if(changed STREQUAL text)
  fail("no row CRC-16/RIELLO 16 0xb2aa in ${SOURCE_DIR}/cmake/OstrelCatalogue.cmake to change")
endif()
file(WRITE "${WORK_DIR}/OstrelCatalogue.cmake" "${changed}")
run_any("${CMAKE_COMMAND}" "-DROWS=${ROWS}" "-DEMULATOR=${EMULATOR}"
  "-DCATALOGUE=${WORK_DIR}/OstrelCatalogue.cmake" -P "${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cmake")
if(run_status STREQUAL "0")
  fail("the compare passed a catalogue with a changed row:\n${run_output}")
endif()
string(REGEX REPLACE "[ \n]+" " " output "${run_output}")
foreach(wanted "model 24, the library: CRC-16/RIELLO 16 0xb2aa 1"
               "model 24, the file: CRC-16/RIELLO 16 0xb2ab 1")
  string(FIND "${output}" "${wanted}" found)
  if(found EQUAL -1)
    fail("the compare did not show '${wanted}':\n${run_output}")
  endif()
endforeach()
# No other row is named.
string(REGEX MATCHALL "model [0-9]+," named "${output}")
if(NOT named STREQUAL "model 24,;model 24,")
  fail("the compare named other rows than the changed one:\n${run_output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
