#!/usr/bin/env bash
# make_example_test.sh SOURCE_DIR OSTREL PELLIK WORK_DIR CC: builds
# examples/make with make and checks its rules: the first build makes both
# files and their headers and a program that finds its CRC intact, and
# shows nothing of the tools' consoles; a second does nothing; a touched
# input runs ostrel once and keeps the header's time; a changed input
# makes message.c and its header again (and not crc32.c), once; by the
# files' times, a touched input makes only its C file and object again, a
# changed input only its C file, header and the objects that include that
# header, an edited option of one file only that file (and greeting.c is
# in string form); a tool that fails fails the build showing its error
# line, not its console or help page. Exits 77 (skipped) without make.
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

grep -qF $'\r\t"\\x48\\x65\\x6C\\x6C\\x6F' greeting.c || fail "greeting.c is not in string form"
case $program in
    *"Hello from a string literal."*) ;;
    *) fail "crc_check did not print the greeting: $program" ;;
esac

# The files' times, one "name time" a line.
files="message.c message.h message.o greeting.c greeting.h greeting.o crc32.c crc32.h crc32.o main.o show.o crc_check"
times() {
    local file
    for file in $files; do
        echo "$file $(stat -c %.9Y "$file")"
    done
}
# changed_since TIMES: the names whose times differ from TIMES, in the
# order of $files.
changed_since() {
    diff <(echo "$1") <(times) | awk '$1 == ">" { printf "%s%s", sep, $2; sep = " " }'
}
# expect_changed WHAT WANTED: after WHAT and a build, exactly the files
# WANTED have new times.
expect_changed() {
    local changed
    changed=$(changed_since "$before")
    [ "$changed" = "$2" ] || fail "$1 changed '$changed', not '$2'"
}

before=$(times)
let_time_pass crc_check
touch greeting.txt
output=$(run_make) || fail "the build after touching greeting.txt failed: $output"
expect_changed "touching greeting.txt" "greeting.c greeting.o crc_check"

before=$(times)
let_time_pass crc_check
printf 'Hello again from a string literal.\n' > greeting.txt
output=$(run_make) || fail "the build after greeting.txt changed failed: $output"
expect_changed "changing greeting.txt" "greeting.c greeting.h greeting.o show.o crc_check"
program=$(./crc_check) || fail "crc_check failed after greeting.txt changed: $program"

# One file's options edited in the Makefile: only its tool runs.
before=$(times)
let_time_pass crc_check
sed -i 's/^greeting_options = .*/& -ir 4/' Makefile
output=$(run_make) || fail "the build after greeting's options changed failed: $output"
expect_changed "editing greeting's options" "greeting.c greeting.o crc_check"
[ "$(count "-tn greeting.c" "$output")" -eq 1 ] && [ "$(count "-tn message.c" "$output")" -eq 0 ] &&
    [ "$(count "-un crc32.c" "$output")" -eq 0 ] ||
    fail "editing greeting's options ran other tools: $output"
before=$(times)
let_time_pass crc_check
sed -i 's/^crc32_options = .*/& -ir 4/' Makefile
output=$(run_make) || fail "the build after crc32's options changed failed: $output"
expect_changed "editing crc32's options" "crc32.c crc32.o crc_check"
output=$(run_make)
case $output in
    *"Nothing to be done"*) ;;
    *) fail "the build after the options' builds did something: $output" ;;
esac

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
