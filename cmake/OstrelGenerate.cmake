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
# OSTREL_RAW that the tool reads. A command that fails fails the step,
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

execute_process(COMMAND "${OSTREL_TOOL}" ${OSTREL_ARGS} RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  # Joined as text, so that an empty argument is shown too.
  set(tool "${OSTREL_TOOL};${OSTREL_ARGS}")
  fail_step("${status}" tool)
endif()
