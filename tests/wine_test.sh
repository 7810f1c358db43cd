#!/usr/bin/env bash
# wine_test.sh [LINUX_BUILD [MINGW_BUILD]]: the Windows programs, tested
# under Wine by the native build's end-to-end suite.
#
# Cross-builds ostrel.exe and pellik.exe with MinGW-w64 into MINGW_BUILD
# (default build-mingw), makes a Wine prefix there once, then runs the
# tests labelled "tools" of LINUX_BUILD (default build, configured and built
# beforehand) with the launcher set to Wine and the tools taken from
# MINGW_BUILD/bin. Rows that need what Windows lacks (FIFOs, symbolic links,
# a second user, signals, resource limits, device files, overlong paths,
# console tricks, POSIX file names and modes) are skipped with their
# reason. Then Ctrl+C must remove a partial output. Last, cpack makes the
# Windows .zip, which must hold both programs, the manual pages as text,
# the license, and the README, CHANGELOG.md (its newest version the
# project's) and doc/ with every doc/*.md of the sources, as they are
# there, and whose programs must run.
#
# Needs Debian's g++-mingw-w64-x86-64 and wine64; exits 77 without them.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/tests/testlib.sh"
linux=$(realpath -m "${1:-$src/build}")
mingw=$(realpath -m "${2:-$src/build-mingw}")

wine=$(command -v wine64 || command -v wine || command -v /usr/lib/wine/wine64 || true)
wineserver=$(command -v wineserver || command -v /usr/lib/wine/wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ] || ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
    echo "Wine or the MinGW-w64 cross compiler is not installed (Debian: wine64 g++-mingw-w64-x86-64): Windows programs not tested"
    exit 77
fi
# Wine maps fixed areas at start-up; now and then address-space layout
# randomisation has put something there first, and the start fails ("failed
# to map the shared user data"). Without randomisation it always starts.
launcher=("$wine")
if setarch "$(uname -m)" -R true 2>/dev/null; then
    launcher=(setarch "$(uname -m)" -R "$wine")
fi
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

cmake -S "$src" -B "$mingw" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-w64.cmake"
cmake --build "$mingw" -j "$jobs"

# Wine decodes the command line by the locale: with LANG=C a UTF-8 name
# would be mangled before the program sees it.
export WINEPREFIX=$mingw/wineprefix WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
# A prefix's first start prints its set-up messages on standard error; it
# is made here once, not by the first test. One persistent server serves
# every run and is stopped at the end.
mkdir -p "$WINEPREFIX"
"$wineserver" -p 2>/dev/null || true  # one may be running for this prefix already
trap '"$wineserver" -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    "$wine" wineboot -i >"$mingw/wineboot.log" 2>&1 || { cat "$mingw/wineboot.log"; exit 1; }
fi

run_tools_suite Wine windows "$linux" "$mingw/bin" "${launcher[@]}"

# Ctrl+C: Wine turns SIGINT into the console's Ctrl+C event. The partial
# output (the temporary file beside the target) must go, and the run must
# end with STATUS_CONTROL_C_EXIT (0xC000013A, of which a POSIX parent sees
# the low byte, 0x3A = 58).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; "$wineserver" -k 2>/dev/null || true' EXIT
truncate -s 64M "$scratch/big.bin"
(cd "$scratch" && exec "${launcher[@]}" "$mingw/bin/ostrel.exe" -sn big.bin -tn big.c >/dev/null 2>&1) &
pid=$!
seen=no
for _ in $(seq 1 200); do
    compgen -G "$scratch/.big.c.*" >/dev/null && { seen=yes; break; }
    sleep 0.05
done
kill -INT $pid
status=0
wait $pid || status=$?
left=$(cd "$scratch" && ls -A | grep -v '^big\.bin$' || true)
if [ $seen = no ]; then
    fail "Ctrl+C under Wine: no temporary file .big.c.* was seen (status $status)"
elif [ $status -ne 58 ] || [ -n "$left" ]; then
    fail "Ctrl+C under Wine: status $status (58 expected), left: ${left:-nothing}"
else
    echo "Ctrl+C under Wine: status 58, partial output removed"
fi

# The Windows package.
rm -f "$mingw"/ostrel-*-win64.zip
(cd "$mingw" && cpack -G ZIP >cpack.log 2>&1) || { cat "$mingw/cpack.log"; exit 1; }
zip=$(ls "$mingw"/ostrel-*-win64.zip)
listing=$(unzip -Z1 "$zip")
for entry in ostrel.exe pellik.exe ostrel.txt pellik.txt README.md CHANGELOG.md LICENSE.txt; do
    grep -q "/$entry\$" <<<"$listing" || fail "$(basename "$zip") lacks $entry"
done
unpacked=$scratch/unpacked
unzip -q "$zip" -d "$unpacked"
top=$(dirname "$(find "$unpacked" -name ostrel.exe | head -n 1)")
check_documents "$(basename "$zip")" "$top" "$src" \
    "$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$mingw/CPackConfig.cmake")"
cp "$src/samples/fw.bin" "$unpacked/fw.bin"
for run in "ostrel.exe -sn fw.bin -ct CRC-32 -ci 0xFFFFFFFF" "pellik.exe -ct CRC-32"; do
    set -- $run
    tool=$1
    shift
    if ! out=$(cd "$unpacked" && "${launcher[@]}" "$top/$tool" "$@" 2>&1) || ! grep -q $'^Complete!\r$' <<<"$out"; then
        fail "the packaged $tool did not complete: $out"
    fi
done
grep -q "unsigned char g_chData" "$unpacked/fw.bin.c" 2>/dev/null || fail "no array from the packaged ostrel.exe"
finish "Windows package: $(basename "$zip"), $(stat -c %s "$zip") bytes"
