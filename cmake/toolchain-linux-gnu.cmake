# The part the Linux cross builds share (toolchain-i686-linux-gnu.cmake,
# toolchain-s390x-linux-gnu.cmake): Debian's cross compiler for
# OSTREL_CROSS_TRIPLE, its root for libraries and headers, and static
# linking, so that the programs run on a machine without that
# architecture's C and C++ libraries (directly on x86-64 for i686, under
# qemu-user for the others). OSTREL_CROSS_EMULATOR, when set, is the
# command that runs the target's programs here (try_run and build steps
# that start the tools).
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${OSTREL_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${OSTREL_CROSS_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(OSTREL_CROSS_EMULATOR)
  find_program(OSTREL_CROSS_EMULATOR_PATH NAMES ${OSTREL_CROSS_EMULATOR})
  if(OSTREL_CROSS_EMULATOR_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREL_CROSS_EMULATOR_PATH})
  endif()
endif()
