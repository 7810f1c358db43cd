#!/usr/bin/env bash
# cross_test.sh ARCH [LINUX_BUILD [CROSS_BUILD]]: the Linux programs of
# another architecture, tested by the native build's end-to-end suite.
#
# ARCH i686: 32-bit x86 (Debian's g++-i686-linux-gnu), run directly;
# ARCH s390x: big-endian 64-bit (g++-s390x-linux-gnu), run under qemu-user
# (qemu-s390x). Cross-builds ostrel and pellik, linked statically, into
# CROSS_BUILD (default build-ARCH) with cmake/toolchain-ARCH-linux-gnu.cmake,
# then runs the tests labelled "tools" of LINUX_BUILD (default build,
# configured and built beforehand) on them, with OSTREL_TEST_HOST=linux:
# every row runs, FIFOs, links, signals, limits and /dev included. Then a
# 3 GiB sparse source must convert to /dev/null: sizes past 2 GiB need
# 64-bit file offsets on a 32-bit system.
#
# Exits 77 (skipped, with the reason) when the cross compiler or the
# emulator is not installed.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/tests/testlib.sh"
arch=${1:?usage: cross_test.sh i686|s390x [LINUX_BUILD [CROSS_BUILD]]}
linux=$(realpath -m "${2:-$src/build}")
cross=$(realpath -m "${3:-$src/build-$arch}")

case $arch in
i686) launcher=() ;;
s390x) launcher=(qemu-s390x) ;;
*) echo "cross_test.sh: no cross build for $arch (i686 or s390x)"; exit 2 ;;
esac
skip_unless_installed " (Debian: g++-$arch-linux-gnu${launcher:+ qemu-user}): the $arch programs are not tested" \
    "$arch-linux-gnu-g++" "${launcher[@]}"

cmake -S "$src" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$arch-linux-gnu.cmake" >/dev/null
cmake --build "$cross" -j "$(nproc)" --target ostrel pellik

run_tools_suite "$arch" linux "$linux" "$cross/bin" "${launcher[@]}"

# 3 GiB of zeros (sparse, no disk used) converted to /dev/null: the size
# lines, then the run completes with status 0.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
truncate -s 3G "$scratch/big.bin"
status=0
(cd "$scratch" && exec "${launcher[@]}" "$cross/bin/ostrel" -sn big.bin -tn /dev/null >console.txt 2>&1) ||
    status=$?
sizes=$'-File size 3221225472 bytes\r\n-Array size 3221225472 bytes\r\n'
if [ $status -ne 0 ]; then
    fail "3 GiB source: status $status, console ends: $(tail -c 300 "$scratch/console.txt")"
elif [[ $(head -c 1000 "$scratch/console.txt") != *"$sizes"* ]] ||
    ! cmp -s <(tail -c 13 "$scratch/console.txt") <(printf '\r\nComplete!\r\n'); then
    fail "3 GiB source: not the sizes and Complete! on the console: $(head -c 400 "$scratch/console.txt")"
fi
finish "$arch programs: the tools suite passed, a 3 GiB source converted"
