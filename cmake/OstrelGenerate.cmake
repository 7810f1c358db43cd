# OstrelGenerate.cmake: the build step behind ostrel_add_array(),
# ostrel_add_crc_table(), ostrel_add_image() and
# ostrel_add_firmware_image(), run as
#
#   cmake -DOSTREL_TOOL=<ostrel or pellik> [-DOSTREL_PROGRAM=<linked program>]
#         -DOSTREL_SETTINGS=<settings.cmake> -P OstrelGenerate.cmake
#
# in the folder of the generated files. It runs the tool with the arguments
# from the settings file, which hold -cm quiet: the tool prints nothing but
# its error line on standard error, which goes straight to the build's
# output, and writes the C file (or the raw image) and any header itself
# (the header only when its text changes). For a program's image the
# settings also give objcopy (OSTREL_OBJCOPY, with its options), which
# first copies the program's loadable sections into the raw image
# OSTREL_RAW that the tool reads. Where a flash file or a BASE_ADDRESS
# asks for it, they also give objdump (OSTREL_OBJDUMP) and readelf
# (OSTREL_READELF), either of them empty where it is not set, which list
# the program's sections: the address of the raw image's first byte is
# the lowest load address of the sections objcopy copies, passed to the
# tool as -ba, or compared with the base address given
# (OSTREL_BASE_ADDRESS, a number), which must equal it. objdump is asked
# first; readelf where objdump's list has no load addresses (LLVM's) or
# no objdump is set. A command that fails fails the step, which adds the
# command line and the exit status.
cmake_minimum_required(VERSION 3.21)

include("${OSTREL_SETTINGS}")

# Fails the step after showing the command (the list named command_var,
# the program first) and its status, with what the status means where the
# program is the tool.
function(fail_step status command_var)
  set(command "${${command_var}}")
  list(POP_FRONT command program)
  set(meaning "")
  if(NOT program STREQUAL "${OSTREL_TOOL}")
    # objcopy's statuses have no meanings of the tool's.
  elseif(status STREQUAL "1")
    set(meaning " (a check of the tool's own failed)")
  elseif(status STREQUAL "255")
    set(meaning " (the command line was refused)")
  elseif(status MATCHES "^[0-9]+$")
    set(meaning " (a system error)")
  else()
    set(meaning " (the tool did not end normally)")
  endif()
  # The arguments are shown quoted where a shell would need it.
  set(shown "")
  foreach(arg IN LISTS command)
    if(arg STREQUAL "" OR arg MATCHES "[^A-Za-z0-9_./:=+,@%-]")
      string(REPLACE "'" "'\\''" arg "${arg}")
      set(arg "'${arg}'")
    endif()
    string(APPEND shown " ${arg}")
  endforeach()
  get_filename_component(name "${program}" NAME_WE)
  # A plain message goes out as it is; a FATAL_ERROR's text would be
  # reflowed.
  message("${program}${shown}\nfailed with exit status ${status}${meaning}.")
  message(FATAL_ERROR "${name} failed")
endfunction()

if(DEFINED OSTREL_OBJCOPY)
  set(objcopy "${OSTREL_OBJCOPY}")
  list(APPEND objcopy "${OSTREL_PROGRAM}" "${OSTREL_RAW}")
  execute_process(COMMAND ${objcopy} RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    fail_step("${status}" objcopy)
  endif()
endif()

# The hexadecimal digits in the variable named var, lower case, with
# zeros before them up to count digits.
function(pad_digits var count)
  string(TOLOWER "${${var}}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS count)
    string(PREPEND digits 0)
    math(EXPR length "${length} + 1")
  endwhile()
  set(${var} "${digits}" PARENT_SCOPE)
endfunction()

# The address as 0x and 8 upper-case hexadecimal digits, or more where it
# needs them, in the variable named out: digits, hexadecimal ones (as
# objdump writes them) where hexadecimal is true, else decimal ones.
function(address_hex digits hexadecimal out)
  if(NOT hexadecimal)
    math(EXPR digits "${digits}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" digits "${digits}")
  endif()
  string(REGEX REPLACE "^0+" "" digits "${digits}")
  pad_digits(digits 8)
  string(TOUPPER "${digits}" digits)
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# Runs the tool of the variable named tool_var (OSTREL_OBJDUMP or
# OSTREL_READELF, with its options) on the program, failing the step
# where it fails. In the variable named out its output as a list of lines
# (each ";" made ","), or FALSE where the output does not match every
# regular expression of the rest: not the layout that is read.
function(program_listing tool_var out)
  set(command "${${tool_var}}")
  list(APPEND command "${OSTREL_PROGRAM}")
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
  if(NOT status STREQUAL "0")
    fail_step("${status}" command)
  endif()
  set(${out} FALSE PARENT_SCOPE)
  foreach(layout IN LISTS ARGN)
    if(NOT listing MATCHES "${layout}")
      return()
    endif()
  endforeach()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The address of the raw image's first byte, read from the program's
# section list (objdump -h -w: a line a section, with its size, VMA, LMA,
# file offset, alignment and flags), in the variable named out as
# objdump's hexadecimal digits, or empty where no section is copied; the
# variable named out_read is false where the list is not of that layout:
# LLVM's objdump has no flags, and no load addresses unless one
# differs. objcopy -O binary copies the sections that are allocated, have
# contents and are loaded (not NOBITS such as .bss, not NOLOAD) and are
# not empty, each at its load address (LMA): .data's copy in flash, not
# its place in RAM.
function(objdump_address out_read out)
  program_listing(OSTREL_OBJDUMP lines "\n *Idx +Name +Size +VMA +LMA +File off +Algn +Flags")
  set(${out_read} FALSE PARENT_SCOPE)
  if(NOT lines)
    return()
  endif()
  set(lowest "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ *[0-9]+ +[^ ]+ +([0-9a-fA-F]+) +[0-9a-fA-F]+ +([0-9a-fA-F]+) +[0-9a-fA-F]+ +2\\*\\*[0-9]+ +(.*)$")
      continue()
    endif()
    set(size "${CMAKE_MATCH_1}")
    set(lma "${CMAKE_MATCH_2}")
    string(REPLACE "," ";" flags "${CMAKE_MATCH_3}")
    list(TRANSFORM flags STRIP)
    if(size MATCHES "^0+$" OR NOT "CONTENTS" IN_LIST flags OR NOT "ALLOC" IN_LIST flags
       OR NOT "LOAD" IN_LIST flags OR "NEVER_LOAD" IN_LIST flags)
      continue()
    endif()
    # objdump writes every address with the same number of digits.
    string(TOLOWER "${lma}" lma)
    if(lowest STREQUAL "" OR lma STRLESS lowest)
      set(lowest "${lma}")
    endif()
  endforeach()
  set(${out_read} TRUE PARENT_SCOPE)
  set(${out} "${lowest}" PARENT_SCOPE)
endfunction()

# The same address read with readelf -S -l -W (GNU's or LLVM's, which
# print one layout): the section headers (a line a section: name, type,
# address, file offset, size, entry size, flags, A for allocated) and the
# program headers (LOAD segments: file offset, virtual and physical
# address, file and memory size). ELF keeps no load address for a
# section: a section that a LOAD segment holds (its bytes among the
# segment's in the file, its addresses among the segment's) is loaded at
# the segment's physical address plus its distance from the segment's
# start in the file, as objcopy reckons it, and one in no LOAD segment at
# its own address. The sections copied are those allocated, not NOBITS and not
# empty. out_read is false where the text is not readelf's.
function(readelf_address out_read out)
  program_listing(OSTREL_READELF lines
    "\n *\\[Nr\\] +Name +Type +Addr(ess)? +Off +Size +ES +Flg "
    "\n *Type +Offset +VirtAddr +PhysAddr +FileSiz +MemSiz |\nThere are no program headers")
  set(${out_read} FALSE PARENT_SCOPE)
  if(NOT lines)
    return()
  endif()
  # The LOAD segments as "<first byte's offset>/<end's offset>/<physical
  # address>/<first address>/<end address>", the offsets numbers, the
  # addresses 16 hexadecimal digits.
  set(segments "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *LOAD +0x([0-9a-fA-F]+) +0x([0-9a-fA-F]+) +0x([0-9a-fA-F]+) +0x([0-9a-fA-F]+) +0x([0-9a-fA-F]+) ")
      math(EXPR begin "0x${CMAKE_MATCH_1}")
      math(EXPR end "${begin} + 0x${CMAKE_MATCH_4}")
      set(first "${CMAKE_MATCH_2}")
      pad_digits(first 16)
      math(EXPR size "0x${CMAKE_MATCH_5}")
      hex_add("${first}" ${size} last)
      list(APPEND segments "${begin}/${end}/${CMAKE_MATCH_3}/${first}/${last}")
    endif()
  endforeach()
  set(lowest "")
  foreach(line IN LISTS lines)
    # The fields from the left: the name (none for the first section) and
    # the type, then the address, offset, size and entry size, then the
    # flags (maybe none, maybe a hexadecimal digit: A).
    if(NOT line MATCHES "^ *\\[ *[0-9]+\\] +[^ ]* +([^ ]+) +([0-9a-fA-F]+) +([0-9a-fA-F]+) +([0-9a-fA-F]+) +[0-9a-fA-F]+ +([A-Za-z]*) +[0-9]+ +[0-9]+ +[0-9]+ *$")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(address "${CMAKE_MATCH_2}")
    math(EXPR offset "0x${CMAKE_MATCH_3}")
    math(EXPR size "0x${CMAKE_MATCH_4}")
    set(flags "${CMAKE_MATCH_5}")
    if(size EQUAL 0 OR NOT flags MATCHES "A" OR type STREQUAL "NOBITS")
      continue()
    endif()
    math(EXPR section_end "${offset} + ${size}")
    # Addresses are compared as 16 digits, whatever the ELF class.
    pad_digits(address 16)
    hex_add("${address}" ${size} address_end)
    foreach(segment IN LISTS segments)
      string(REPLACE "/" ";" segment "${segment}")
      list(GET segment 0 begin)
      list(GET segment 1 end)
      list(GET segment 3 first)
      list(GET segment 4 last)
      if(offset GREATER_EQUAL begin AND section_end LESS_EQUAL end
         AND address STRGREATER_EQUAL first AND address_end STRLESS_EQUAL last)
        list(GET segment 2 physical)
        math(EXPR distance "${offset} - ${begin}")
        hex_add("${physical}" ${distance} address)
        break()
      endif()
    endforeach()
    if(lowest STREQUAL "" OR address STRLESS lowest)
      set(lowest "${address}")
    endif()
  endforeach()
  set(${out_read} TRUE PARENT_SCOPE)
  set(${out} "${lowest}" PARENT_SCOPE)
endfunction()

# The address digits (hexadecimal, up to 64 bits) plus distance (a
# number from 0) in the variable named out, as 16 hexadecimal digits, the
# sum taken modulo 2 to the 64 as objcopy takes it: added in halves of 32
# bits, since CMake's numbers stop at 63.
function(hex_add digits distance out)
  pad_digits(digits 16)
  string(SUBSTRING "${digits}" 0 8 high)
  string(SUBSTRING "${digits}" 8 8 low)
  math(EXPR low "0x${low} + (${distance} & 0xFFFFFFFF)")
  math(EXPR high "(0x${high} + (${distance} >> 32) + (${low} >> 32)) & 0xFFFFFFFF"
    OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR low "${low} & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" high "${high}")
  string(REGEX REPLACE "^0x" "" low "${low}")
  pad_digits(high 8)
  pad_digits(low 8)
  set(${out} "${high}${low}" PARENT_SCOPE)
endfunction()

# The address of the raw image's first byte in the variable named out
# (hexadecimal digits, or empty where no section is copied): objdump's
# reading where its list has the load addresses, else readelf's; the step
# fails, naming what each gave, where neither can be read.
function(program_address out)
  set(read FALSE)
  set(unread "")
  foreach(tool IN ITEMS objdump readelf)
    string(TOUPPER "${tool}" upper)
    if("${OSTREL_${upper}}" STREQUAL "")
      string(APPEND unread "CMAKE_${upper} is not set.\n")
      continue()
    endif()
    cmake_language(CALL ${tool}_address read address)
    if(read)
      break()
    endif()
    list(JOIN OSTREL_${upper} " " shown)
    if(tool STREQUAL "objdump")
      string(APPEND unread "${shown} ${OSTREL_PROGRAM}\nlists no load address (LMA) and no "
        "flags of the sections.\n")
    else()
      string(APPEND unread "${shown} ${OSTREL_PROGRAM}\nlists no section headers and program "
        "headers as readelf does.\n")
    endif()
  endforeach()
  if(NOT read)
    message("${OSTREL_PROGRAM}: the load addresses of its sections cannot be read:\n${unread}"
      "Set CMAKE_OBJDUMP to GNU objdump (of binutils) or CMAKE_READELF to readelf (of "
      "binutils or LLVM) for the program's target.")
    message(FATAL_ERROR "the address check failed")
  endif()
  set(${out} "${address}" PARENT_SCOPE)
endfunction()

if(DEFINED OSTREL_OBJDUMP OR DEFINED OSTREL_READELF)
  program_address(address)
  if(NOT address STREQUAL "")
    address_hex("${address}" TRUE address)
    string(LENGTH "${address}" length)
    if(length GREATER 10)
      message("${OSTREL_PROGRAM}: its image starts at ${address}, beyond the 32 bits of "
        "a flash file's addresses.")
      message(FATAL_ERROR "the address check failed")
    endif()
    if("${OSTREL_BASE_ADDRESS}" STREQUAL "")
      list(APPEND OSTREL_ARGS -ba "${address}")
    else()
      address_hex("${OSTREL_BASE_ADDRESS}" FALSE given)
      if(NOT given STREQUAL address)
        message("${OSTREL_PROGRAM}: BASE_ADDRESS is ${given}, but the program's image "
          "starts at ${address} (the lowest load address of the sections objcopy copies).")
        message(FATAL_ERROR "the address check failed")
      endif()
    endif()
  endif()
endif()

execute_process(COMMAND "${OSTREL_TOOL}" ${OSTREL_ARGS} RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  # Joined as text, so that an empty argument is shown too.
  set(tool "${OSTREL_TOOL};${OSTREL_ARGS}")
  fail_step("${status}" tool)
endif()
