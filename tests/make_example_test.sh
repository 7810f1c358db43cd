#!/usr/bin/env bash
# make_example_test.sh SOURCE_DIR OSTREL PELLIK WORK_DIR CC: builds
# examples/make with make and checks its rules: the first build makes both
# files and their headers and a program that finds its CRC intact, and
# shows nothing of the tools' consoles; a second does nothing; a touched
# input runs ostrel once and keeps the header's time; a changed input
# makes message.c and its header again (and not crc32.c), once; a tool
# that fails fails the build showing its error line, not its console or
# help page. Exits 77 (skipped) without make.
set -u
source_dir=$1
ostrel=$2
pellik=$3
work_dir=$4
cc=$5

source "$(dirname "$0")/testlib.sh"
skip_unless_installed "" make
fresh_dir "$work_dir"
cp "$source_dir"/examples/make/* "$work_dir"/
cd "$work_dir" || exit 1

run_make() {
    make OSTREL="$ostrel" PELLIK="$pellik" CC="$cc" "$@" 2>&1
}

# Waits until a file changed now is newer than $1: at once where the file
# system keeps fractions of a second.
let_time_pass() {
    local then
    then=$(stat -c %.9Y "$1" | tr -d .)
    while :; do
        touch time_probe
        [ "$(stat -c %.9Y time_probe | tr -d .)" -gt "$then" ] && break
        sleep 0.05
    done
}

output=$(run_make) || fail "the first build failed: $output"
for file in message.c message.h crc32.c crc32.h crc_check; do
    [ -e "$file" ] || fail "the first build made no $file"
done
case $output in
    *"Complete!"* | *"Create target file"* | *"Ready"*) fail "the first build showed a tool's console: $output" ;;
esac
grep -q '^#include "message.h"$' main.c && ! grep -q 'include "message.c"' main.c ||
    fail "main.c does not include the header instead of the C file"
grep -q $'\rconst unsigned char message\\[46\\] = \r' message.c ||
    fail "message.c does not define the read-only 46-byte array"
program=$(./crc_check) || fail "crc_check failed: $program"

output=$(run_make)
case $output in
    *"Nothing to be done"*) ;;
    *) fail "a build with nothing changed did something: $output" ;;
esac
run_make -q || fail "make -q: something is out of date after a build"

# count TEXT OUTPUT: how often TEXT stands in OUTPUT.
count() {
    grep -o -F -- "$1" <<<"$2" | wc -l
}

# A touched input: ostrel runs once; the header's text is the same, so it
# keeps its time; the next build does nothing.
header_time=$(stat -c %.9Y message.h)
let_time_pass message.c
touch message.txt
output=$(run_make) || fail "the build after touching the input failed: $output"
[ "$(count "-tn message.c" "$output")" -eq 1 ] || fail "touching the input did not run ostrel once: $output"
[ "$(stat -c %.9Y message.h)" = "$header_time" ] || fail "touching the input rewrote message.h with the same text"
output=$(run_make)
case $output in
    *"Nothing to be done"*) ;;
    *) fail "the build after the build after touching the input did something: $output" ;;
esac

let_time_pass message.c
printf 'Embedded by ostrel from a plain Makefile, changed.\n' > message.txt
output=$(run_make) || fail "the build after the input changed failed: $output"
[ "$(count "-tn message.c" "$output")" -eq 1 ] || fail "a changed input did not run ostrel once: $output"
grep -q '^#define MESSAGE_SIZE 55$' message.h || fail "message.h does not hold the changed size"
case $output in
    *"-un crc32.c"*) fail "a changed input made crc32.c again: $output" ;;
esac
grep -q $'\rconst unsigned char message\\[55\\] = \r' message.c ||
    fail "message.c does not hold the changed input"
program=$(./crc_check) || fail "crc_check failed after the input changed: $program"

# A source the tool cannot read: its system error line, nothing else of
# its console; the old message.c stays out of date, so the next build
# tries again.
let_time_pass message.c
rm message.txt
mkdir message.txt
output=$(run_make) && fail "the build with a folder as input succeeded: $output"
case $output in
    *"ostrel: message.txt: System error 21: Is a directory"*) ;;
    *) fail "the failed build did not show the tool's error line: $output" ;;
esac
case $output in
    *"Open source file"* | *"Options list"* | *"HELP!"*) fail "the failed build showed the tool's console: $output" ;;
esac
output=$(run_make) && fail "the second build with a folder as input succeeded: $output"
case $output in
    *"ostrel: message.txt: System error 21: Is a directory"*) ;;
    *) fail "the second failed build did not run the tool again: $output" ;;
esac

cd / && rm -rf "$work_dir"
finish "examples/make: builds, rebuilds what changed, nothing else"
