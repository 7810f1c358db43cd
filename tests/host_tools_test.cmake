# host_tools_test.cmake: in a cross build that brings the tools' sources in
# with add_subdirectory(), the tools for the build machine are built once:
# a second build runs nothing (Ninja: "no work to do"), an edit to a tool's
# source builds the tools and the generated file again, and Unix Makefiles
# run the tools' build without a jobserver warning. The cross compiler is
# the build machine's own C compiler under a toolchain file that names
# another system, which makes CMake treat the build as a cross build. Run
# by CTest as
#
#   cmake -DSOURCE_DIR=<ostrel sources> -DWORK_DIR=<scratch folder>
#         -DGENERATORS=<generator;...> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         -P host_tools_test.cmake
#
# The sources are copied, so that the edit touches no file of the tree.
# WORK_DIR is removed at the end, also after a failure.
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/testlib.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(tools "${WORK_DIR}/ostrel")
file(MAKE_DIRECTORY "${tools}")
foreach(item src cmake man bench CMakeLists.txt)
  file(COPY "${SOURCE_DIR}/${item}" DESTINATION "${tools}")
endforeach()
set(src "${WORK_DIR}/project")
file(WRITE "${src}/image.bin" "123456789")
file(WRITE "${src}/toolchain.cmake" "set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_C_COMPILER \"${C_COMPILER}\")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
")
file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.21)
project(crossed C)
add_subdirectory(\"${tools}\" ostrel EXCLUDE_FROM_ALL)
ostrel_add_array(TARGET image INPUT image.bin CRC_TYPE CRC-32)
add_library(firmware STATIC firmware.c)
target_link_libraries(firmware PRIVATE image)
")
file(WRITE "${src}/firmware.c" "#include \"image.h\"
unsigned long ImageSize(void) { return IMAGE_SIZE; }
")

set(n 0)
foreach(generator IN LISTS GENERATORS)
  math(EXPR n "${n} + 1")
  set(bin "${WORK_DIR}/build-${n}")
  set(what "${generator}")
  run("${what}: configure" "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${generator}"
    "-DCMAKE_TOOLCHAIN_FILE=${src}/toolchain.cmake" "-DOSTREL_HOST_C_COMPILER=${C_COMPILER}"
    "-DOSTREL_HOST_CXX_COMPILER=${CXX_COMPILER}")
  set(build "${CMAKE_COMMAND}" --build "${bin}" --parallel 4)
  run("${what}: first build" ${build})
  expect_output(FALSE "jobserver unavailable" "${what}: first build")
  if(NOT EXISTS "${bin}/ostrel/host-tools/bin/ostrel")
    fail("${what}: the tools were not built for the build machine")
  endif()
  run("${what}: second build" ${build})
  expect_output(FALSE "Performing build step" "${what}: second build")
  expect_output(FALSE "Generating" "${what}: second build")
  if(generator STREQUAL "Ninja")
    expect_output(TRUE "ninja: no work to do." "${what}: second build")
  endif()
  # An edit to a tool's source (its time is enough) builds the tools again,
  # and with them the generated file.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
  file(TOUCH "${tools}/src/ostrel/main.cpp")
  run("${what}: build after an edit" ${build})
  expect_output(TRUE "Performing build step" "${what}: build after an edit")
  expect_output(TRUE "Generating image.c" "${what}: build after an edit")
  expect_output(FALSE "jobserver unavailable" "${what}: build after an edit")
  run("${what}: build after the build after an edit" ${build})
  expect_output(FALSE "Performing build step" "${what}: build after the build after an edit")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
