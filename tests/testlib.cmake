# testlib.cmake: what the CMake-script tests share, included by each. Each
# sets WORK_DIR, its scratch folder, and may set TEST_PREFIX, put before
# every failure's text.

# Removes WORK_DIR and stops the test with the texts joined.
function(fail)
  string(JOIN "" text ${ARGN})
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "${TEST_PREFIX}${text}")
endfunction()

# run_any(command...): runs a command, leaving its status in run_status and
# its output (standard output, then standard error) in run_output.
function(run_any)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(run_status "${status}" PARENT_SCOPE)
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

# run(what command...): runs a command; fails the test with its output
# unless it exits 0. The output is left in run_output.
function(run what)
  run_any(${ARGN})
  if(NOT run_status STREQUAL "0")
    fail("${what} failed (${run_status}):\n${run_output}")
  endif()
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# Fails unless the last output (run_output) holds text (expected TRUE) or
# lacks it (FALSE).
function(expect_output expected text what)
  string(FIND "${run_output}" "${text}" at)
  if(expected AND at EQUAL -1)
    fail("${what}: the output did not show '${text}':\n${run_output}")
  elseif(NOT expected AND NOT at EQUAL -1)
    fail("${what}: the output showed '${text}':\n${run_output}")
  endif()
endfunction()
