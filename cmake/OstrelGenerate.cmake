# OstrelGenerate.cmake: the build step behind ostrel_add_array(),
# ostrel_add_crc_table() and ostrel_add_image(), run as
#
#   cmake -DOSTREL_TOOL=<ostrel or pellik> -DOSTREL_SETTINGS=<settings.cmake> -P OstrelGenerate.cmake
#
# in the folder of the generated files. It runs the tool with the arguments
# from the settings file, which hold -cm quiet and -hn: the tool prints
# nothing but its error line on standard error, which goes straight to the
# build's output, and writes the C file (or the raw image) and the header
# itself (the header only when its text changes). A tool that fails fails the step, which
# adds the command line and the exit status.
cmake_minimum_required(VERSION 3.21)

include("${OSTREL_SETTINGS}")

execute_process(COMMAND "${OSTREL_TOOL}" ${OSTREL_ARGS} RESULT_VARIABLE status)
if(status STREQUAL "0")
  return()
endif()
if(status STREQUAL "1")
  set(meaning "a check of the tool's own failed")
elseif(status STREQUAL "255")
  set(meaning "the command line was refused")
elseif(status MATCHES "^[0-9]+$")
  set(meaning "a system error")
else()
  set(meaning "the tool did not end normally")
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
get_filename_component(tool_name "${OSTREL_TOOL}" NAME_WE)
# A plain message goes out as it is; a FATAL_ERROR's text would be
# reflowed.
message("${OSTREL_TOOL}${shown}\nfailed with exit status ${status} (${meaning}).")
message(FATAL_ERROR "${tool_name} failed")
