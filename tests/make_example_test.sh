#!/usr/bin/env bash
# make_example_test.sh SOURCE_DIR OSTREL PELLIK WORK_DIR CC: builds
# examples/make with make and checks its rules: the first build makes both
# files and a program that finds its CRC intact; a second does nothing; a
# changed input makes message.c again (and not crc32.c); a tool that fails
# fails the build showing its error line, not its help page. Exits 77
# (skipped) without make.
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
for file in message.c crc32.c crc_check; do
    [ -e "$file" ] || fail "the first build made no $file"
done
grep -q $'\rconst unsigned char message\\[46\\] = \r' message.c ||
    fail "message.c does not define the read-only 46-byte array"
program=$(./crc_check) || fail "crc_check failed: $program"

output=$(run_make)
case $output in
    *"Nothing to be done"*) ;;
    *) fail "a build with nothing changed did something: $output" ;;
esac
run_make -q || fail "make -q: something is out of date after a build"

let_time_pass message.c
printf 'Embedded by ostrel from a plain Makefile, changed.\n' > message.txt
output=$(run_make) || fail "the build after the input changed failed: $output"
case $output in
    *"-tn message.c"*) ;;
    *) fail "a changed input did not make message.c again: $output" ;;
esac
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
    *"System error 21: Is a directory"*) ;;
    *) fail "the failed build did not show the tool's error line: $output" ;;
esac
case $output in
    *"Open source file"* | *"Options list"*) fail "the failed build showed the tool's console: $output" ;;
esac
output=$(run_make) && fail "the second build with a folder as input succeeded: $output"
case $output in
    *"System error 21: Is a directory"*) ;;
    *) fail "the second failed build did not run the tool again: $output" ;;
esac

cd / && rm -rf "$work_dir"
finish "examples/make: builds, rebuilds what changed, nothing else"
