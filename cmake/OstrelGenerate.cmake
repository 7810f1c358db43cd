# OstrelGenerate.cmake: the build step behind ostrel_add_array() and
# ostrel_add_crc_table(), run as
#
#   cmake -DOSTREL_TOOL=<ostrel or pellik> -DOSTREL_SETTINGS=<settings.cmake> -P OstrelGenerate.cmake
#
# in the folder of the generated files. It runs the tool with the arguments
# from the settings file; when the tool fails it fails too, showing what the
# tool printed. Otherwise it writes the header <target>.h, taking the names
# and lengths from the generated C file itself so that the two always agree.
cmake_minimum_required(VERSION 3.21)

include("${OSTREL_SETTINGS}")
set(c_file "${OSTREL_TARGET}.c")
set(h_file "${OSTREL_TARGET}.h")

# Nothing of an earlier run may stay behind to look up to date after a
# failure.
file(REMOVE "${c_file}" "${h_file}")

execute_process(COMMAND "${OSTREL_TOOL}" ${OSTREL_ARGS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0" OR NOT EXISTS "${c_file}")
  # The tools end their console lines with CR LF and overwrite progress
  # reports with a lone CR.
  string(REPLACE "\r\n" "\n" output "${output}")
  string(REPLACE "\r" "\n" output "${output}")
  if(status STREQUAL "1")
    set(meaning "a check of the tool's own failed")
  elseif(status STREQUAL "255")
    set(meaning "the command line was refused")
  elseif(status STREQUAL "0")
    set(meaning "no file was written")
  else()
    set(meaning "a system error")
  endif()
  file(REMOVE "${c_file}")
  # What the tool printed goes out as it was (plain messages are not
  # reflowed), then the failure that stops the build.
  string(STRIP "${output}${errors}" output)
  message("${output}")
  list(JOIN OSTREL_ARGS " " args)
  message(FATAL_ERROR "${OSTREL_TOOL} ${args}\n"
    "failed with exit status ${status} (${meaning}); it did not make ${c_file}.")
endif()

# The line of the generated text that matches pattern (a regular
# expression matching within one line), with CMAKE_MATCH_n set from it.
function(find_line text pattern)
  if(NOT text MATCHES "\r${pattern}\r")
    file(REMOVE "${c_file}")
    message(FATAL_ERROR "${c_file} has no line matching '${pattern}'")
  endif()
  foreach(n 1 2 3)
    set(CMAKE_MATCH_${n} "${CMAKE_MATCH_${n}}" PARENT_SCOPE)
  endforeach()
endfunction()

set(guard "OSTREL_${OSTREL_PREFIX}_H")
if(OSTREL_KIND STREQUAL "array")
  # The header blocks come first; the values may run to megabytes.
  file(READ "${c_file}" text LIMIT 4096)
  find_line("${text}" "Array name: ([^\r]*);")
  set(array_name "${CMAKE_MATCH_1}")
  find_line("${text}" "Total size: ([0-9]+) bytes;")
  set(total "${CMAKE_MATCH_1}")
  math(EXPR data "${total} - ${OSTREL_CRC_BYTES}")
  cmake_path(GET OSTREL_INPUT FILENAME input_name)
  set(p "${OSTREL_PREFIX}")
  file(WRITE "${h_file}" "\
/*
 * ${h_file}: declares ${array_name}, the array that ostrel wrote into
 * ${c_file} from ${input_name}. Made at build time: do not edit.
 */
#ifndef ${guard}
#define ${guard}

/* Bytes in the whole array, in its data area (the file and any fill) and
   in the CRC after the data area (low byte first; 0 without a CRC). */
#define ${p}_SIZE ${total}
#define ${p}_DATA_SIZE ${data}
#define ${p}_CRC_SIZE ${OSTREL_CRC_BYTES}

#ifdef __cplusplus
extern \"C\" {
#endif

extern unsigned char ${array_name}[${p}_SIZE];

#ifdef __cplusplus
}
#endif

#endif
")
else()
  file(READ "${c_file}" text)
  find_line("${text}" "CRC method: ([^\r]*);")
  set(model "${CMAKE_MATCH_1}")
  find_line("${text}" "\\*Data width: ([0-9]+);")
  set(width "${CMAKE_MATCH_1}")
  find_line("${text}" "const (unsigned [a-z]+ [^\r]*\\[256\\]) = ")
  set(table "${CMAKE_MATCH_1}")
  find_line("${text}" "(unsigned [a-z]+ [^\r(]*\\([^\r]*\\))")
  set(function "${CMAKE_MATCH_1}")
  file(WRITE "${h_file}" "\
/*
 * ${h_file}: declares the ${model} lookup table and update function that
 * pellik wrote into ${c_file}. Made at build time: do not edit.
 *
 * The function runs the register over the bytes and returns it without
 * the model's final XOR; start it from the start value in the register's
 * own form (reflected for reflected models). Its type may be wider than
 * the model: compare the low ${OSTREL_PREFIX}_WIDTH bits.
 */
#ifndef ${guard}
#define ${guard}

#include <stddef.h>

#define ${OSTREL_PREFIX}_WIDTH ${width}

#ifdef __cplusplus
extern \"C\" {
#endif

extern const ${table};
${function};

#ifdef __cplusplus
}
#endif

#endif
")
endif()
