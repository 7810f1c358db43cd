# Cross build of the big-endian 64-bit s390x Linux programs (Debian:
# g++-s390x-linux-gnu), linked statically and run under qemu-user (Debian:
# qemu-user, its qemu-s390x):
#
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(OSTREL_CROSS_TRIPLE s390x-linux-gnu)
set(OSTREL_CROSS_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
