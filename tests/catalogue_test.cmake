# catalogue_test.cmake: cmake/OstrelCatalogue.cmake, the catalogue the CMake
# functions read, holds exactly the CRC library's table: the same models in
# the same order, each with the library's width, start value and
# reflection. Run by CTest as
#
#   cmake -DROWS=<catalogue_rows program> [-DEMULATOR=<emulator>]
#         -DCATALOGUE=<OstrelCatalogue.cmake> -P catalogue_test.cmake
#
# catalogue_rows prints the library's rows; the rows of the file are made
# the same way from its list. Each row that differs is shown in both forms.
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND ${EMULATOR} "${ROWS}" RESULT_VARIABLE status OUTPUT_VARIABLE printed
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${ROWS} failed (${status}): ${errors}")
endif()
string(REGEX REPLACE "\n$" "" printed "${printed}")
string(REPLACE "\n" ";" library_rows "${printed}")

include("${CATALOGUE}")
set(file_rows "")
set(items ${OSTREL_CATALOGUE})
list(LENGTH items count)
math(EXPR left_over "${count} % 4")
if(NOT left_over EQUAL 0)
  message(FATAL_ERROR "${CATALOGUE}: ${count} items, not four a model")
endif()
while(items)
  list(POP_FRONT items name width start reflected)
  list(APPEND file_rows "${name} ${width} ${start} ${reflected}")
endwhile()

list(LENGTH library_rows library_count)
list(LENGTH file_rows file_count)
set(count ${library_count})
if(file_count GREATER count)
  set(count ${file_count})
endif()
set(differences "")
set(at 0)
while(at LESS count)
  set(library_row "(none)")
  set(file_row "(none)")
  if(at LESS library_count)
    list(GET library_rows ${at} library_row)
  endif()
  if(at LESS file_count)
    list(GET file_rows ${at} file_row)
  endif()
  math(EXPR at "${at} + 1")
  if(NOT library_row STREQUAL file_row)
    string(APPEND differences "\n  model ${at}, the library: ${library_row}\n"
      "  model ${at}, the file:    ${file_row}")
  endif()
endwhile()
if(differences)
  message(FATAL_ERROR "${CATALOGUE} differs from the CRC library's table (name, width, "
    "start, reflected):${differences}")
endif()
