# example_test.cmake: builds examples/crc_check the way a project adopts the
# tools, runs it, and checks that the build rules make the C file again
# exactly when its input or the tool changes, and keep a header whose text
# is the same, so that its includers are not compiled again. Run by CTest as
#
#   cmake -DMODE=install|subdirectory -DSOURCE_DIR=<ostrel sources>
#         -DBUILD_DIR=<ostrel build tree> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -DCONFIG=<config> -DC_COMPILER=<cc>
#         -DCXX_COMPILER=<c++> -P example_test.cmake
#
# install: installs the build tree into WORK_DIR/prefix and builds the
# example against it with find_package; subdirectory: builds the example
# with the tools' sources added by add_subdirectory. WORK_DIR is removed at
# the end, also after a failure.
cmake_minimum_required(VERSION 3.21)

set(src "${WORK_DIR}/src")
set(bin "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")
set(c_file "${bin}/ostrel_generated/message/message.c")
set(h_file "${bin}/ostrel_generated/message/message.h")
set(table_header "${bin}/ostrel_generated/crc32/crc32.h")
set(marker "/* from an earlier build */")
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)

set(TEST_PREFIX "${MODE}: ")
include("${CMAKE_CURRENT_LIST_DIR}/testlib.cmake")

function(expect_text file text)
  file(READ "${file}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    fail("${file} lacks '${text}'; it holds:\n${content}")
  endif()
endfunction()

function(build what)
  run("${what}" "${CMAKE_COMMAND}" --build "${bin}" --config "${CONFIG}" --parallel ${jobs})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

function(run_example what)
  set(exe "${bin}/crc_check")
  if(NOT EXISTS "${exe}")
    set(exe "${bin}/${CONFIG}/crc_check")
  endif()
  run("${what}" "${exe}")
  if(NOT run_output MATCHES "match")
    fail("${what} printed: ${run_output}")
  endif()
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# Marks the generated C file, so that a later build shows whether it was
# made again (the mark gone) or not.
function(mark_generated)
  file(APPEND "${c_file}" "${marker}\r")
endfunction()

function(expect_generated again what)
  file(READ "${c_file}" content)
  string(FIND "${content}" "${marker}" at)
  if(again AND NOT at EQUAL -1)
    fail("${what}: ${c_file} was not made again")
  elseif(NOT again AND at EQUAL -1)
    fail("${what}: ${c_file} was made again though nothing changed")
  endif()
endfunction()

# Waits until a file changed now gets a later time than ref, the newest
# output of the last build: no time at all where the file system keeps
# fractions of a second, up to its resolution where it does not.
function(let_time_pass ref)
  set(probe "${WORK_DIR}/time_probe")
  while(TRUE)
    file(TOUCH "${probe}")
    execute_process(COMMAND stat -c %.9Y "${ref}" "${probe}" OUTPUT_VARIABLE times
      RESULT_VARIABLE status)
    if(NOT status STREQUAL "0")
      fail("stat could not read the times of ${ref}")
    endif()
    string(REGEX MATCHALL "[0-9.]+" times "${times}")
    list(GET times 0 then)
    list(GET times 1 now)
    if(now VERSION_GREATER then)
      break()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.05)
  endwhile()
endfunction()

# The modification time of file, to the nanosecond.
function(file_time file out)
  execute_process(COMMAND stat -c %.9Y "${file}" OUTPUT_VARIABLE time)
  string(STRIP "${time}" time)
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/examples/crc_check/" DESTINATION "${src}")
# The nine check bytes: CRC-32 from 0xFFFFFFFF ends in the register
# 0x340BC6D9 over them, before the final XOR of the catalogue's check value.
file(WRITE "${src}/message.txt" "123456789")

set(configure "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${GENERATOR}"
  "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${C_COMPILER}")
if(MODE STREQUAL "install")
  run("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}")
  foreach(installed bin/ostrel bin/pellik share/man/man1/ostrel.1 share/man/man1/pellik.1
                    lib/cmake/ostrel/ostrelConfig.cmake lib/cmake/ostrel/ostrelConfigVersion.cmake)
    if(NOT EXISTS "${prefix}/${installed}")
      fail("the install made no ${installed}")
    endif()
  endforeach()
  set(tool "${prefix}/bin/ostrel")
  run("configure" ${configure} "-DCMAKE_PREFIX_PATH=${prefix}")
  file(STRINGS "${bin}/CMakeCache.txt" found REGEX "^ostrel_DIR:")
  if(NOT found STREQUAL "ostrel_DIR:PATH=${prefix}/lib/cmake/ostrel")
    fail("find_package found another package: ${found}")
  endif()
else()
  set(tool "${bin}/ostrel/bin/ostrel")
  run("configure" ${configure} "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DOSTREL_SOURCE_DIR=${SOURCE_DIR}")
endif()

build("first build")
# The CRC-32 register over the nine bytes, low byte first, after them.
expect_text("${c_file}" "Array qualifiers: const;\r")
expect_text("${c_file}" "\rconst unsigned char message[13] = \r")
expect_text("${c_file}" "0xD9, 0xC6, 0x0B, 0x34, \r")
expect_text("${h_file}" "#define MESSAGE_SIZE 13\n#define MESSAGE_DATA_SIZE 9\n#define MESSAGE_CRC_SIZE 4\n")
expect_text("${h_file}" "#define MESSAGE_CRC_INIT 0xFFFFFFFF\n")
expect_text("${h_file}" "extern const unsigned char message[MESSAGE_SIZE];")
expect_text("${table_header}" "#define CRC32_WIDTH 32\n#define CRC32_START 0xFFFFFFFF\n#define CRC32_XOROUT 0xFFFFFFFF\n")
expect_text("${table_header}" "extern const unsigned long crc32_table[256];")
expect_text("${table_header}"
  "unsigned long crc32_update(unsigned long dwIniValue, const unsigned char *lpData, size_t nDataLen);")
run_example("the first example run")
# The catalogue's check value of CRC-32.
if(NOT run_output MATCHES "CRC-32 of the message: 0xCBF43926")
  fail("the example did not compute the check value 0xCBF43926: ${run_output}")
endif()

mark_generated()
build("a build with nothing changed")
expect_generated(FALSE "a build with nothing changed")
expect_output(FALSE "Generating" "a build with nothing changed")

# Touching the input makes the C file again, but the header's text is the
# same: it keeps its time, so the program's source is not compiled again,
# and the build after that runs no tool.
file_time("${h_file}" header_time)
let_time_pass("${c_file}")
file(TOUCH "${src}/message.txt")
build("a build after touching the input")
expect_generated(TRUE "a build after touching the input")
expect_output(FALSE "main.c.o" "a build after touching the input")
file_time("${h_file}" time)
if(NOT time STREQUAL header_time)
  fail("touching the input rewrote ${h_file} with the same text")
endif()
build("a build after the build after touching the input")
expect_output(FALSE "Generating" "a build after the build after touching the input")

mark_generated()
let_time_pass("${c_file}")
file(TOUCH "${tool}")
build("a build after the tool changed")
expect_generated(TRUE "a build after the tool changed")

mark_generated()
let_time_pass("${c_file}")
file(WRITE "${src}/message.txt" "123456789 and eleven")
build("a build after the input grew")
expect_generated(TRUE "a build after the input grew")
expect_output(TRUE "main.c.o" "a build after the input grew")
expect_text("${h_file}" "#define MESSAGE_SIZE 24\n#define MESSAGE_DATA_SIZE 20\n")
run_example("the example run after the input grew")

if(MODE STREQUAL "install")
  # A tool that fails stops the build with its own error line, its command
  # line and status, not its help page, and leaves no C file that would
  # look up to date. The versions 1.0, 1.1, 1.4, 1.5 and 1.6 of the
  # package are still found, and 1.7.
  set(bad "${WORK_DIR}/toosmall")
  file(WRITE "${bad}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.21)
project(toosmall C)
find_package(ostrel 1.0 REQUIRED)
find_package(ostrel 1.1 REQUIRED)
find_package(ostrel 1.4 REQUIRED)
find_package(ostrel 1.5 REQUIRED)
find_package(ostrel 1.6 REQUIRED)
find_package(ostrel 1.7 REQUIRED)
ostrel_add_array(TARGET toosmall INPUT data.bin SIZE 4)
")
  file(WRITE "${bad}/data.bin" "0123456789")
  run("configure toosmall" "${CMAKE_COMMAND}" -S "${bad}" -B "${bad}/build" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}")
  run_any("${CMAKE_COMMAND}" --build "${bad}/build" --config "${CONFIG}")
  if(run_status STREQUAL "0")
    fail("the build succeeded though ostrel refused the size:\n${run_output}")
  endif()
  foreach(text "ostrel: ${bad}/data.bin: Program error: Specified size (4 bytes) of the array is less than the size of the source!\n"
               "-as 4" "exit status 1 (a check of the tool's own failed)")
    expect_output(TRUE "${text}" "the failed build")
  endforeach()
  foreach(text "Options list:" "Open source file..." "Complete!")
    expect_output(FALSE "${text}" "the failed build")
  endforeach()
  if(EXISTS "${bad}/build/ostrel_generated/toosmall/toosmall.c"
     OR EXISTS "${bad}/build/ostrel_generated/toosmall/toosmall.h")
    fail("the failed build left toosmall.c or toosmall.h behind")
  endif()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
