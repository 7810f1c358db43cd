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
# asks for it, they also give objdump (OSTREL_OBJDUMP), which lists the
# program's sections: the address of the raw image's first byte is the
# lowest load address of the sections objcopy copies, passed to the tool
# as -ba, or compared with the base address given (OSTREL_BASE_ADDRESS,
# a number), which must equal it. A command that fails fails the step,
# which adds the command line and the exit status.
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

# The address as 0x and 8 upper-case hexadecimal digits, or more where it
# needs them, in the variable named out: digits, hexadecimal ones (as
# objdump writes them) where hexadecimal is true, else decimal ones.
function(address_hex digits hexadecimal out)
  if(NOT hexadecimal)
    math(EXPR digits "${digits}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" digits "${digits}")
  endif()
  string(TOUPPER "${digits}" digits)
  string(REGEX REPLACE "^0+" "" digits "${digits}")
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    string(PREPEND digits 0)
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# The address of the raw image's first byte, read from the program's
# section list (objdump -h -w: a line a section, with its size, VMA, LMA,
# file offset, alignment and flags), in the variable named out as
# objdump's hexadecimal digits, or empty where no section is copied.
# objcopy -O binary copies the sections that are allocated, have
# contents and are loaded (not NOBITS such as .bss, not NOLOAD) and are
# not empty, each at its load address (LMA): .data's copy in flash, not
# its place in RAM.
function(program_address out)
  set(objdump "${OSTREL_OBJDUMP}")
  list(APPEND objdump "${OSTREL_PROGRAM}")
  execute_process(COMMAND ${objdump} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
  if(NOT status STREQUAL "0")
    fail_step("${status}" objdump)
  endif()
  if(NOT listing MATCHES "\n *Idx +Name +Size +VMA +LMA ")
    list(JOIN objdump " " shown)
    message("${shown}\nlists no load address (LMA) and no flags of the sections: set "
      "CMAKE_OBJDUMP to GNU objdump (of binutils) for the program's target.")
    message(FATAL_ERROR "objdump failed")
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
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
  set(${out} "${lowest}" PARENT_SCOPE)
endfunction()

if(DEFINED OSTREL_OBJDUMP)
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
