# no_gtest_test.cmake: a build on a machine without GoogleTest. Configuring
# says the tests are off and why, the tools build and run, and ctest then
# finds no tests instead of failing on a CMake error. Run by CTest as
#
#   cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -P no_gtest_test.cmake
#
# WORK_DIR is removed at the end, also after a failure.
cmake_minimum_required(VERSION 3.21)

set(bin "${WORK_DIR}/build")
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)

function(fail text)
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
# CMAKE_DISABLE_FIND_PACKAGE_GTest makes find_package(GTest) fail as it
# does where GoogleTest is not installed.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${bin} -G ${GENERATOR}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  fail("configuring without GoogleTest failed (${status}):\n${out}${err}")
endif()
string(FIND "${out}" "GoogleTest not found (Debian: libgtest-dev): the tests are off" at)
if(at EQUAL -1)
  fail("configuring without GoogleTest does not say that the tests are off:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin} -j ${jobs} --target ostrel pellik
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  fail("building the tools without GoogleTest failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${bin}/bin/ostrel -sn ${SOURCE_DIR}/samples/fw.bin -tn ${WORK_DIR}/fw.bin.c
                        -ir 8 -as 32 -fv 0xFF -ct CRC-16/MODBUS -ci 0xFFFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status STREQUAL "0" OR NOT EXISTS ${WORK_DIR}/fw.bin.c)
  fail("ostrel built without GoogleTest did not convert the sample (${status}):\n${out}")
endif()

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${bin} --no-tests=error
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}${err}" "No tests were found" at)
if(status STREQUAL "0" OR at EQUAL -1 OR "${out}${err}" MATCHES "CMake Error")
  fail("ctest without GoogleTest did not end with \"No tests were found\" (${status}):\n${out}${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
