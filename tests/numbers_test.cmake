# numbers_test.cmake: the CMake functions read a CRC_INIT as the tools
# read numbers: their reader against every case of number_cases.txt, the
# table the tools' reader is tested with too. A value must come out as the
# same value, "wide" as "wide" (the functions refuse it when the project is
# configured) and "refused" as no number (passed on for the tool to
# refuse). Run by CTest as
#
#   cmake -DSOURCE_DIR=<ostrel sources> -P numbers_test.cmake
cmake_minimum_required(VERSION 3.21)

include("${SOURCE_DIR}/cmake/OstrelFunctions.cmake")

# The text a case's first field writes (its escapes undone, as
# number_cases.txt describes them), in the variable named out; a
# backslash before any other character stops the test.
function(case_text field out)
  string(ASCII 1 backslash_mark)
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  string(REPLACE "\\\\" "${backslash_mark}" text "${field}")
  foreach(escape_char "s| " "t|\t" "n|\n" "v|${vertical_tab}" "f|${form_feed}" "r|\r" "e|")
    string(FIND "${escape_char}" "|" bar)
    string(SUBSTRING "${escape_char}" 0 ${bar} escape)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${escape_char}" ${bar} -1 char)
    string(REPLACE "\\${escape}" "${char}" text "${text}")
  endforeach()
  string(FIND "${text}" "\\" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "number_cases.txt: an unknown escape in '${field}'")
  endif()
  string(REPLACE "${backslash_mark}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS "${SOURCE_DIR}/tests/number_cases.txt" lines)
set(failures "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([^ ]+) +([0-9]+|wide|refused)$")
    message(FATAL_ERROR "number_cases.txt: not a case: '${line}'")
  endif()
  set(field "${CMAKE_MATCH_1}")
  set(wanted "${CMAKE_MATCH_2}")
  if(wanted STREQUAL "refused")
    set(wanted "")
  endif()
  case_text("${field}" text)
  _ostrel_read_number("${text}" value)
  if(NOT value STREQUAL wanted)
    string(APPEND failures "\n  ${field}: '${value}', not '${wanted}'")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "number_cases.txt holds no case")
endif()
if(failures)
  message(FATAL_ERROR "the CMake reader differs from the cases (text: read, wanted):${failures}")
endif()
