#!/usr/bin/env bash
# meson_example_test.sh SOURCE_DIR TOOLS_DIR WORK_DIR CC VERSION: builds
# examples/meson with meson and ninja, the tools of TOOLS_DIR first on
# PATH, where its find_program() finds them, of the build's VERSION (as
# CMake's project holds it), and checks its rules:
# - the first build makes both C files and their headers, their lines
#   ended by LF alone, shows nothing of the tools' consoles, and makes a
#   program that prints "ok";
# - a second build does nothing (Ninja: "no work to do");
# - a touched input runs ostrel once and compiles message.c alone again:
#   message.h keeps its file and time, so main.c, which includes it, is
#   not compiled again, and nothing of crc32 runs;
# - a changed input (a longer text) makes message.c and message.h again
#   and compiles message.c and main.c, not crc32.c, and the program
#   prints "ok";
# - an option of crc32's edited in meson.build runs pellik alone again;
# - one byte of the array changed, the program prints "BAD".
# Exits 77 (skipped) without meson or ninja.
set -u
source_dir=$1
tools_dir=$2
work_dir=$3
cc=$4
version=$5

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (Debian: meson, ninja-build)" meson ninja
fresh_dir "$work_dir"
src=$work_dir/src
bin=$work_dir/build
mkdir "$src"
cp "$source_dir"/examples/meson/* "$src"/
export PATH="$tools_dir:$PATH"
cd "$work_dir" || exit 1

output=$(CC=$cc meson setup "$bin" "$src" 2>&1) || { echo "$output"; fail "meson setup failed"; finish; }
case $output in
    *"Program ostrel found: YES $version ($tools_dir/ostrel)"*"Program pellik found: YES $version ($tools_dir/pellik)"*) ;;
    *) fail "find_program did not take the tools of $tools_dir: $output" ;;
esac

# build WHAT: ninja, its commands shown; stops the test where it fails.
build() {
    output=$(ninja -C "$bin" -v 2>&1) || { echo "$output"; fail "the build $1 failed"; finish; }
}
# expect_program WANTED: the program prints WANTED.
expect_program() {
    local printed
    printed=$("$bin/crc_check")
    case $printed in
        *": $1") ;;
        *) fail "crc_check printed '$printed', not '$1'" ;;
    esac
}
# expect_runs WHAT OSTREL PELLIK COMPILED: the build WHAT (its output in
# $output) ran ostrel and pellik as often as given and compiled exactly
# the sources COMPILED (blank-separated, in the order message.c crc32.c
# main.c).
expect_runs() {
    local compiled="" source
    for source in message.c crc32.c main.c; do
        [ "$(count "$source.o -c " "$output")" -gt 0 ] && compiled="$compiled $source"
    done
    [ "$(count "-tn message.c" "$output")" -eq "$2" ] && [ "$(count "-un crc32.c" "$output")" -eq "$3" ] &&
        [ "${compiled# }" = "$4" ] ||
        fail "$1 ran ostrel $(count "-tn message.c" "$output") and pellik $(count "-un crc32.c" "$output")" \
            "times, not $2 and $3, and compiled '${compiled# }', not '$4': $output"
}
# times: "name time" of each generated file, one a line.
times() {
    local file
    for file in message.c message.h crc32.c crc32.h; do
        echo "$file $(stat -c %.9Y "$bin/$file")"
    done
}
# expect_changed WHAT WANTED: since $before exactly the generated files
# WANTED have new times.
expect_changed() {
    local changed
    changed=$(diff <(echo "$before") <(times) | awk '$1 == ">" { printf "%s%s", sep, $2; sep = " " }')
    [ "$changed" = "$2" ] || fail "$1 changed '$changed', not '$2'"
}

build "at first"
for file in message.c message.h crc32.c crc32.h; do
    [ -s "$bin/$file" ] || fail "the first build made no $file"
    ! grep -q $'\r' "$bin/$file" || fail "$file holds a CR: its lines do not end with LF alone"
done
# expect_size: message.h gives the size of message.txt and its CRC-32.
expect_size() {
    local size=$(($(stat -c %s "$src/message.txt") + 4))
    grep -q "^#define MESSAGE_SIZE $size\$" "$bin/message.h" || fail "message.h does not define MESSAGE_SIZE $size"
}
expect_size
case $output in
    *"Complete!"* | *"Create target file"* | *"Ready"*) fail "the first build showed a tool's console: $output" ;;
esac
expect_program ok

build "with nothing changed"
case $output in
    *"ninja: no work to do."*) ;;
    *) fail "a build with nothing changed did something: $output" ;;
esac

before=$(times)
let_time_pass "$bin/message.c"
touch "$src/message.txt"
build "after the input was touched"
expect_runs "touching the input" 1 0 "message.c"
expect_changed "touching the input" "message.c"

before=$(times)
let_time_pass "$bin/message.c"
printf 'Embedded by ostrel from a Meson build, changed.\n' > "$src/message.txt"
build "after the input changed"
expect_runs "changing the input" 1 0 "message.c main.c"
expect_changed "changing the input" "message.c message.h"
expect_size
expect_program ok

# One target's options edited: Ninja runs the rule whose command changed.
before=$(times)
let_time_pass "$bin/crc32.c"
sed -i "s/'-dq', 'const',/& '-ir', '4',/" "$src/meson.build"
grep -q "'-ir', '4'" "$src/meson.build" || fail "the test found no crc32 option to edit in meson.build"
build "after crc32's options changed"
expect_runs "editing crc32's options" 0 1 "crc32.c"
expect_changed "editing crc32's options" "crc32.c"
expect_program ok

# The array's first byte ('E', 0x45) changed in the C file: the check fails.
let_time_pass "$bin/message.c"
sed -i '0,/^\t0x45, /s//\t0x46, /' "$bin/message.c"
grep -q $'^\t0x46, ' "$bin/message.c" || fail "the test found no row of the array to change"
build "after a byte of the array changed"
expect_program BAD

cd / && [ "$failures" -eq 0 ] && rm -rf "$work_dir"
finish "examples/meson: builds, rebuilds what changed, nothing else"
