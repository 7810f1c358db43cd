# OstrelGenerate.cmake: the build step behind ostrel_add_array() and
# ostrel_add_crc_table(), run as
#
#   cmake -DOSTREL_TOOL=<ostrel or pellik> -DOSTREL_SETTINGS=<settings.cmake> -P OstrelGenerate.cmake
#
# in the folder of the generated files. It runs the tool with the arguments
# from the settings file, its console going to <target>.log. When the tool
# fails it fails too, showing the tool's error lines, the command line and
# the exit status. Otherwise it writes the header <target>.h, taking the
# lengths and values from the generated C file itself so that the two always
# agree, and leaves the header untouched when its text is the same.
cmake_minimum_required(VERSION 3.21)

include("${OSTREL_SETTINGS}")
set(c_file "${OSTREL_TARGET}.c")
set(h_file "${OSTREL_TARGET}.h")
set(log_file "${OSTREL_TARGET}.log")

# Error lines shown from a failed run, the size of the pieces the log is
# read in and of its beginning and end that are searched (see scan_log): a
# big input's progress reports run to hundreds of megabytes without one
# line feed, so the log is never read whole.
set(max_error_lines 20)
set(piece_size 1048576)
set(search_window 4194304)

# No C file of an earlier run may stay behind to look up to date after a
# failure. The header stays: it is rewritten only when it changes.
file(REMOVE "${c_file}")

# Text as a regular expression that matches it literally.
function(literal_regex text out)
  string(REGEX REPLACE "([][+.*?()^$|\\\\{}])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Without CRC_INIT the register starts from the model's catalogue start
# value: the "I:" column of the tool's own CRC help page. A model the page
# does not list gets no -ci, and the tool then refuses it with its message.
if(OSTREL_DEFAULT_INIT)
  execute_process(COMMAND "${OSTREL_TOOL}" -h crc OUTPUT_VARIABLE page ERROR_QUIET)
  literal_regex("${OSTREL_CRC_TYPE}" model)
  if(page MATCHES "\nN: ${model} \t*P: 0x[0-9a-f]+ \t*I: (0x[0-9a-f]+) ")
    list(APPEND OSTREL_ARGS -ci "${CMAKE_MATCH_1}")
  endif()
endif()

# The log is searched as hexadecimal text, two digits a byte, so a match
# counts only at an even position: file(READ) in text mode reads a whole
# line whatever its LIMIT (and a log of progress reports is one line), and
# drops the CR of a CR LF, losing count of the offset. The words that mark
# the tool's error lines, in that form:
set(error_words "Program error" "System error" "internal error")
set(error_words_hex "")
foreach(word IN LISTS error_words)
  string(HEX "${word}" word)
  list(APPEND error_words_hex "${word}")
endforeach()

# The position, in the variable named out, of the first match of
# word_hex at an even position of hex at or after from; -1 for none.
function(find_even hex word_hex from out)
  while(TRUE)
    string(SUBSTRING "${hex}" ${from} -1 rest)
    string(FIND "${rest}" "${word_hex}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + ${from}")
    math(EXPR odd "${at} % 2")
    if(NOT odd)
      break()
    endif()
    math(EXPR from "${at} + 1")
  endwhile()
  set(${out} ${at} PARENT_SCOPE)
endfunction()

# The byte offset in the log of the start of the line holding the hex
# position at of the piece that starts at byte base: after the last line
# end before it, looking back at most 1 KiB.
function(line_start hex base at out)
  set(from 0)
  if(at GREATER 2048)
    math(EXPR from "${at} - 2048")
  endif()
  math(EXPR length "${at} - ${from}")
  string(SUBSTRING "${hex}" ${from} ${length} before)
  set(start ${from})
  foreach(end 0d 0a)
    string(FIND "${before}" "${end}" found REVERSE)
    while(found GREATER -1)
      math(EXPR odd "(${found} + ${from}) % 2")
      if(NOT odd)
        break()
      endif()
      string(SUBSTRING "${before}" 0 ${found} shorter)
      string(FIND "${shorter}" "${end}" found REVERSE)
    endwhile()
    if(found GREATER -1)
      math(EXPR after "${from} + ${found} + 2")
      if(after GREATER start)
        set(start ${after})
      endif()
    endif()
  endforeach()
  math(EXPR start "${base} + ${start} / 2")
  set(${out} ${start} PARENT_SCOPE)
endfunction()

# hex (two digits a byte) as text; NUL bytes are left out.
function(hex_to_text hex out)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(text "")
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    if(code GREATER 0)
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The line of file that starts at byte offset start, up to its first line
# end and at most 1 KiB long, in the variable named out. Read as
# hexadecimal like every read of the tools' files here: in text mode
# file(READ) reads a whole line, whatever its LIMIT, and a generated file
# or a log of progress reports is one line of up to gigabytes.
function(read_line file start out)
  file(READ "${file}" hex OFFSET ${start} LIMIT 1024 HEX)
  foreach(end 0d 0a)
    find_even("${hex}" ${end} 0 at)
    if(at GREATER -1)
      string(SUBSTRING "${hex}" 0 ${at} hex)
    endif()
  endforeach()
  hex_to_text("${hex}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Collects, into the variables named out and more, the tool's error lines
# (those holding one of error_words) from the log, at most max_error_lines,
# and whether there were more; into skipped, the bytes not searched. The
# log is read in pieces of piece_size bytes, each with the last KiB of the
# one before, so that a line across two pieces is found whole (a line found
# twice there has the same start). A log longer than twice search_window
# is searched only in its first and last search_window bytes: the tools
# print their messages before the rows' progress reports or, stopping at
# their first failure, after them, and reading the reports between costs
# seconds for each hundred megabytes.
function(scan_log out more skipped)
  file(SIZE "${log_file}" size)
  set(found "")
  set(n 0)
  set(last_start -1)
  set(ranges 0 ${size})
  set(${skipped} 0 PARENT_SCOPE)
  math(EXPR both "2 * ${search_window}")
  if(size GREATER both)
    math(EXPR tail "${size} - ${search_window}")
    set(ranges 0 ${search_window} ${tail} ${size})
    math(EXPR middle "${tail} - ${search_window}")
    set(${skipped} ${middle} PARENT_SCOPE)
  endif()
  while(ranges)
    list(POP_FRONT ranges base end)
    while(base LESS end)
      math(EXPR limit "${end} - ${base}")
      if(limit GREATER piece_size)
        set(limit ${piece_size})
      endif()
      file(READ "${log_file}" hex OFFSET ${base} LIMIT ${limit} HEX)
      set(from 0)
      while(TRUE)
        # The earliest error word from here on.
        set(at -1)
        foreach(word_hex IN LISTS error_words_hex)
          find_even("${hex}" "${word_hex}" ${from} word_at)
          if(word_at GREATER -1 AND (at EQUAL -1 OR word_at LESS at))
            set(at ${word_at})
          endif()
        endforeach()
        if(at EQUAL -1)
          break()
        endif()
        math(EXPR from "${at} + 2")
        line_start("${hex}" ${base} ${at} start)
        if(start GREATER last_start)
          set(last_start ${start})
          if(n EQUAL max_error_lines)
            set(${out} "${found}" PARENT_SCOPE)
            set(${more} TRUE PARENT_SCOPE)
            return()
          endif()
          read_line("${log_file}" ${start} line)
          string(APPEND found "${line}\n")
          math(EXPR n "${n} + 1")
        endif()
      endwhile()
      math(EXPR next "${base} + ${limit}")
      if(next GREATER_EQUAL end)
        break()
      endif()
      math(EXPR base "${next} - 1024")
    endwhile()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
  set(${more} FALSE PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${OSTREL_TOOL}" ${OSTREL_ARGS}
  RESULT_VARIABLE status
  OUTPUT_FILE "${log_file}"
  ERROR_FILE "${log_file}")
if(NOT status STREQUAL "0" OR NOT EXISTS "${c_file}")
  file(REMOVE "${c_file}")
  scan_log(errors more_errors skipped_bytes)
  if(errors MATCHES "System error")
    set(meaning "the tool reported a system error")
  elseif(status STREQUAL "1")
    set(meaning "a check of the tool's own failed")
  elseif(status STREQUAL "255")
    set(meaning "the command line was refused")
  elseif(status STREQUAL "0")
    set(meaning "no file was written")
  elseif(status MATCHES "^[0-9]+$")
    # The tools' other statuses are system error numbers, but without the
    # tool's report (a full disk may have kept it out of the log) none is
    # named.
    set(meaning "no System error line in the log to tell what it means")
  else()
    set(meaning "the tool did not end normally")
  endif()
  if(more_errors)
    string(APPEND errors "(more error lines follow in the log)\n")
  elseif(errors STREQUAL "" AND skipped_bytes)
    string(CONCAT errors "The tool printed no error line in the first and last ${search_window} bytes "
      "of its console (${skipped_bytes} bytes between were not searched).\n")
  elseif(errors STREQUAL "")
    set(errors "The tool printed no error line.\n")
  endif()
  # The arguments are shown quoted where a shell would need it.
  set(shown "")
  foreach(arg IN LISTS OSTREL_ARGS)
    if(arg STREQUAL "" OR arg MATCHES "[^A-Za-z0-9_./:=+,@%-]")
      string(REPLACE "'" "'\\''" arg "${arg}")
      set(arg "'${arg}'")
    endif()
    string(APPEND shown " ${arg}")
  endforeach()
  get_filename_component(log_path "${log_file}" ABSOLUTE)
  get_filename_component(tool_name "${OSTREL_TOOL}" NAME_WE)
  # A plain message goes out as it is; the error's own text would be
  # reflowed.
  message("${errors}${OSTREL_TOOL}${shown}\n"
    "failed with exit status ${status} (${meaning}); it did not make ${c_file}.\n"
    "Its whole console output is in ${log_path}")
  message(FATAL_ERROR "${tool_name} failed for ${OSTREL_TARGET}")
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

# The line of the C file that begins with label, found in head (its first
# bytes as hexadecimal), matched against pattern, with CMAKE_MATCH_n set
# from it.
function(c_file_line head label pattern)
  string(HEX "\r${label}" label_hex)
  find_even("${head}" "${label_hex}" 0 at)
  set(line "")
  if(at GREATER -1)
    math(EXPR at "${at} / 2 + 1")
    read_line("${c_file}" ${at} line)
  endif()
  find_line("\r${line}\r" "${pattern}")
  foreach(n 1 2 3)
    set(CMAKE_MATCH_${n} "${CMAKE_MATCH_${n}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Text written inside a C comment the way the tools write names there:
# "*/" as "*\/", "/*" as "/\*" and each control character as "?".
function(comment_text text out)
  string(REPLACE "*/" "*\\/" text "${text}")
  string(REPLACE "/*" "/\\*" text "${text}")
  foreach(code RANGE 1 31)
    string(ASCII ${code} control)
    string(REPLACE "${control}" "?" text "${text}")
  endforeach()
  string(ASCII 127 control)
  string(REPLACE "${control}" "?" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# value reflected over width bits, as 0x%X.
function(reflect value width out)
  set(result 0)
  math(EXPR last "${width} - 1")
  foreach(bit RANGE 0 ${last})
    math(EXPR result "(${result} << 1) | ((${value} >> ${bit}) & 1)")
  endforeach()
  math(EXPR result "${result}" OUTPUT_FORMAT HEXADECIMAL)
  upper_hex(${result} result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# 0x1a2b as 0x1A2B.
function(upper_hex value out)
  string(SUBSTRING "${value}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# Writes the header text unless the header holds it already.
function(write_header text)
  if(EXISTS "${h_file}")
    file(READ "${h_file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${h_file}" "${text}")
endfunction()

set(guard "OSTREL_${OSTREL_PREFIX}_H")
set(p "${OSTREL_PREFIX}")
if(OSTREL_KIND STREQUAL "array")
  # The header blocks come first, in the first KiBs; the values may run to
  # gigabytes.
  file(READ "${c_file}" head LIMIT 8192 HEX)
  c_file_line("${head}" "Total size: " "Total size: ([0-9]+) bytes;")
  set(total "${CMAKE_MATCH_1}")
  math(EXPR data "${total} - ${OSTREL_CRC_BYTES}")
  set(crc_init "")
  if(OSTREL_CRC_BYTES)
    c_file_line("${head}" "CRC ini value: " "CRC ini value: (0x[0-9A-F]+);")
    set(crc_init "
/* The value the CRC register started from, in normal (unreflected) form. */
#define ${p}_CRC_INIT ${CMAKE_MATCH_1}
")
  endif()
  set(declaration "extern ${OSTREL_QUALIFIERS} unsigned char")
  if(OSTREL_QUALIFIERS STREQUAL "")
    set(declaration "extern unsigned char")
  endif()
  # ISO C has no zero-length array: an empty one is declared without a
  # length, which is as good where nothing is read from it.
  set(length "[${p}_SIZE]")
  if(total EQUAL 0)
    set(length "[]")
  endif()
  cmake_path(GET OSTREL_INPUT FILENAME input_name)
  comment_text("${input_name}" input_name)
  write_header("\
/*
 * ${h_file}: declares ${OSTREL_ARRAY_NAME}, the array that ostrel wrote into
 * ${c_file} from ${input_name}. Made at build time: do not edit.
 */
#ifndef ${guard}
#define ${guard}

/* Bytes in the whole array, in its data area (the file and any fill) and
   in the CRC after the data area (low byte first; 0 without a CRC). */
#define ${p}_SIZE ${total}
#define ${p}_DATA_SIZE ${data}
#define ${p}_CRC_SIZE ${OSTREL_CRC_BYTES}
${crc_init}
#ifdef __cplusplus
extern \"C\" {
#endif

${declaration} ${OSTREL_ARRAY_NAME}${length};

#ifdef __cplusplus
}
#endif

#endif
")
else()
  # A unit is a few KiB.
  file(READ "${c_file}" text)
  find_line("${text}" "\\*Data width: ([0-9]+);")
  set(width "${CMAKE_MATCH_1}")
  find_line("${text}" "\\*Initial value: (0x[0-9A-F]+);")
  set(start "${CMAKE_MATCH_1}")
  find_line("${text}" "\\*Reverse In: (TRUE|FALSE);")
  if(CMAKE_MATCH_1 STREQUAL "TRUE")
    reflect(${start} ${width} start)
  endif()
  find_line("${text}" "\\*Xor out value: (0x[0-9A-F]+);")
  set(xorout "${CMAKE_MATCH_1}")
  find_line("${text}" "const (unsigned [a-z]+ [A-Za-z0-9_]+\\[256\\]) = ")
  set(table "${CMAKE_MATCH_1}")
  find_line("${text}" "(unsigned [a-z]+ [A-Za-z0-9_]+\\([^\r]*\\))")
  set(function "${CMAKE_MATCH_1}")
  comment_text("${OSTREL_CRC_TYPE}" model)
  write_header("\
/*
 * ${h_file}: declares the ${model} lookup table and update function that
 * pellik wrote into ${c_file}. Made at build time: do not edit.
 *
 * The function runs the register over the bytes and returns it without
 * the model's final XOR. Start it from ${p}_START (the model's start value
 * in the register's own form: reflected for reflected models) and XOR the
 * result with ${p}_XOROUT for the model's CRC. Its type may be wider than
 * the model: compare the low ${p}_WIDTH bits.
 */
#ifndef ${guard}
#define ${guard}

#include <stddef.h>

#define ${p}_WIDTH ${width}
#define ${p}_START ${start}
#define ${p}_XOROUT ${xorout}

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
