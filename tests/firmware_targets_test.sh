#!/usr/bin/env bash
# firmware_targets_test.sh TARGET OSTREL PELLIK WORK_DIR: the C that the
# tools write, compiled by a firmware compiler (or the host's, in ISO C
# modes) together with tests/firmware_check.c and run on its target. For
# CRC-8, CRC-16/MODBUS and CRC-32 ostrel appends the CRC to an array
# (catalogue form) and pellik writes the unit with its header; for the
# 24-bit CRC-24 only the array, which the program checks with a
# bit-at-a-time function of its own. The program prints "ok"; built with
# the same array but one byte of its data changed in the generated C, it
# prints "BAD" (and "check value wrong" where the function is not the
# model's). Every compile and link must succeed without a message.
# Sources, objects and programs stay in WORK_DIR: no device is ever an
# output name (SDCC writes its side files beside the name it is given).
#
# TARGET (compiler, what the tools write, where the program runs):
#   mcs51  SDCC -mmcs51 --model-large --Werror, -cs iso, the list form;
#          ucsim (s51)
#   stm8   SDCC -mstm8 --Werror, -cs iso, the list form; ucsim (sstm8)
#   avr    avr-gcc for the ATmega328P, the list and the string form as
#          written without new keys; simavr
#   tcc    tcc -Wall -Werror, -cs iso, the list form and the string form
#          with -le lf (tcc needs line feeds for the string form's #if
#          lines); on the host
#   gcc    gcc as C90, C99, C17 and C2x, and
#   clang  clang-19 as C23, each with -Wall -Wextra -Wpedantic -Werror,
#          -cs iso, the list and the string form; on the host
# The string form is left out under SDCC, which warns on it
# (doc/firmware-compilers.md).
# Exits 77 (skipped, with the reason) where the compiler, its C library or
# the simulator is missing.
set -u
target=$1
ostrel=$2
pellik=$3
work_dir=$4
check_source=$(cd "$(dirname "$0")" && pwd)/firmware_check.c

source "$(dirname "$0")/testlib.sh"

# The models: name, width, the catalogue's check value over "123456789",
# and for the model pellik writes no unit for, its polynomial and initial
# value (the program's bit-at-a-time function takes normal models only).
models=(
    "CRC-8 8 0xF4"
    "CRC-16/MODBUS 16 0x4B37"
    "CRC-32 32 0xCBF43926"
    "CRC-24 24 0x21CF02 0x864CFB 0xB704CE"
)

# What each target sets: compilers (one or more: NAME=COMMAND...),
# object and program suffixes, the forms (FORM[:extra ostrel keys]),
# the keys both tools get, and how the program runs (run_program).
keys=(-cs iso)
forms=(list)
obj=o
exe=out
case $target in
mcs51 | stm8)
    simulator=s51 cpu=8052 memory="xram[0xffff]" flags="-mmcs51 --model-large"
    if [ "$target" = stm8 ]; then
        simulator=sstm8 cpu=STM8S208 memory="rom[0x5fff]" flags="-mstm8"
    fi
    skip_unless_installed " (Debian: sdcc, sdcc-ucsim)" sdcc "$simulator" timeout
    compilers=("sdcc=sdcc $flags --Werror")
    obj=rel exe=ihx
    # run_program PROGRAM: what the program wrote through ucsim's
    # simulator interface (to simif.txt beside it), which -G ends with
    # the simulation; the simulator's console goes to PROGRAM.log.
    run_program() {
        (cd "$(dirname "$1")" && rm -f simif.txt &&
            timeout 60 "$simulator" -t "$cpu" -I "if=$memory,out=simif.txt" -G "$(basename "$1")" \
                </dev/null >"$1.log" 2>&1 && cat simif.txt)
    }
    ;;
avr)
    skip_unless_installed " (Debian: gcc-avr, avr-libc, simavr)" avr-gcc simavr timeout
    if ! echo '#include <avr/io.h>' | avr-gcc -mmcu=atmega328p -E -x c - >/dev/null 2>&1; then
        echo "avr-libc's headers are not installed (Debian: avr-libc): test skipped"
        exit 77
    fi
    compilers=("avr-gcc=avr-gcc -mmcu=atmega328p -Os -Wall -Wextra -Werror")
    keys=() forms=(list string) exe=elf
    # run_program PROGRAM: what the program wrote to the UART, which
    # simavr prints on standard error a line at a time (colour codes
    # around it, a line feed shown as a dot); all it printed goes to
    # PROGRAM.log.
    run_program() {
        timeout 60 simavr -m atmega328p -f 16000000 "$1" </dev/null >"$1.log" 2>&1
        sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\.$//' "$1.log" | grep -E -x 'ok|BAD|check value wrong'
    }
    ;;
tcc)
    skip_unless_installed " (Debian: tcc)" tcc timeout
    compilers=("tcc=tcc -Wall -Werror")
    forms=(list "string:-le lf")
    ;;
gcc)
    skip_unless_installed " (Debian: gcc)" gcc timeout
    compilers=()
    for standard in c90 c99 c17 c2x; do
        compilers+=("gcc-$standard=gcc -std=$standard -Wall -Wextra -Wpedantic -Werror")
    done
    forms=(list string)
    ;;
clang)
    skip_unless_installed " (Debian: clang-19)" clang-19 timeout
    compilers=("clang-c23=clang-19 -std=c23 -Wall -Wextra -Wpedantic -Werror")
    forms=(list string)
    ;;
*)
    echo "firmware_targets_test.sh: no target $target (mcs51, stm8, avr, tcc, gcc or clang)"
    exit 2
    ;;
esac
case $target in
avr | mcs51 | stm8) ;;
*)
    run_program() {
        timeout 60 "$1" 2>"$1.log"
    }
    ;;
esac

fresh_dir "$work_dir"
# The data: "123456789" and bytes that test the values' ends, over three
# rows of the arrays. Its first byte, 0x31, is the one changed.
printf '123456789\000\377\200\177\001\376ABCDEFGHIJKLMNOPQRSTUVWXY' >"$work_dir/data.bin"

# quiet_step WHAT COMMAND...: runs COMMAND; succeeds when it ended with 0
# and printed nothing, otherwise fails with WHAT and its messages.
quiet_step() {
    local what=$1 messages status=0
    shift
    messages=$("$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ -z "$messages" ] && return 0
    fail "$what: status $status: $* said: $messages"
    return 1
}

# change_first_byte FILE CHANGED FORM: CHANGED is the C file FILE with
# the array's first value 0x31 written as 0x30.
change_first_byte() {
    if [ "$3" = string ]; then
        sed -e '0,/\t"\\x31/s//\t"\\x30/' "$1" >"$2"
    else
        sed -e '0,/\t0x31, /s//\t0x30, /' "$1" >"$2"
    fi
    ! cmp -s "$1" "$2" || { fail "$1: the first value 0x31 was not found"; return 1; }
}

# write_files DIR MODEL WIDTH: pellik's unit crcunit.c with its header
# (not for the 24-bit model) in DIR, and for each form ostrel's array
# image.c with its header in DIR/FORM, and the array with its first value
# changed, changed.c. Fails where a tool fails.
write_files() {
    local dir=$1 model=$2 width=$3 form form_keys
    [ "$width" -eq 24 ] ||
        quiet_step "$model: pellik" "$pellik" -ct "$model" "${keys[@]}" -un "$dir/crcunit.c" \
            -hn "$dir/crcunit.h" -cm quiet || return
    for form in "${forms[@]}"; do
        form_keys=()
        [ "$form" = "${form%%:*}" ] || read -r -a form_keys <<<"${form#*:}"
        form=${form%%:*}
        mkdir -p "$dir/$form"
        quiet_step "$model, $form form: ostrel" "$ostrel" -sn "$work_dir/data.bin" -tn "$dir/$form/image.c" \
            -hn "$dir/$form/image.h" -af "$form" -ct "$model" -cf catalogue "${keys[@]}" "${form_keys[@]}" \
            -cm quiet && change_first_byte "$dir/$form/image.c" "$dir/$form/changed.c" "$form" || return
    done
}

# check_program WHAT CC FORM_DIR OUT UNIT DEFINES...: in OUT, the program
# compiled by CC (blank-separated) with DEFINES and the header of the
# arrays in FORM_DIR, linked with the unit's object UNIT (none: "") and
# with FORM_DIR's image.c prints "ok", with its changed.c "BAD".
check_program() {
    local what=$1 cc form_dir=$3 out=$4 unit=$5 array expect output
    read -r -a cc <<<"$2"
    shift 5
    mkdir -p "$out"
    quiet_step "$what: the program" "${cc[@]}" "$@" -I "$form_dir" -I "$(dirname "$form_dir")" \
        -c "$check_source" -o "$out/check.$obj" || return
    for array in image changed; do
        quiet_step "$what: $array.c" "${cc[@]}" -c "$form_dir/$array.c" -o "$out/$array.$obj" &&
            quiet_step "$what: linking with $array.c" "${cc[@]}" "$out/check.$obj" "$out/$array.$obj" \
                ${unit:+"$unit"} -o "$out/$array.$exe" || continue
        expect=ok
        [ "$array" = changed ] && expect=BAD
        output=$(run_program "$out/$array.$exe")
        [ "$output" = "$expect" ] ||
            fail "$what, $array.c: the program printed '$output', not '$expect'; its log: $(tail -c 400 "$out/$array.$exe.log")"
    done
}

# check_model NAME WIDTH CHECK [POLY INIT]: the tools' files for the
# model, then each compiler's program with each form, with the unit
# compiled once a compiler.
check_model() {
    local model=$1 width=$2 check=$3 dir defines entry name cc unit form
    dir=$work_dir/$(tr -c 'A-Za-z0-9\n' _ <<<"$model")
    mkdir -p "$dir"
    write_files "$dir" "$model" "$width" || return
    defines=(-DMODEL_WIDTH="$width" -DMODEL_CHECK="${check}UL")
    [ "$width" -ne 24 ] || defines+=(-DMODEL_BITWISE -DMODEL_POLY="$4UL" -DMODEL_INIT="$5UL")
    for entry in "${compilers[@]}"; do
        name=${entry%%=*} cc=${entry#*=} unit=""
        mkdir -p "$dir/$name"
        if [ "$width" -ne 24 ]; then
            unit=$dir/$name/crcunit.$obj
            quiet_step "$model, $name: the unit" $cc -c "$dir/crcunit.c" -o "$unit" || continue
        fi
        for form in "${forms[@]}"; do
            form=${form%%:*}
            check_program "$model, $name, $form form" "$cc" "$dir/$form" "$dir/$name/$form" "$unit" \
                "${defines[@]}"
        done
    done
}

for row in "${models[@]}"; do
    check_model $row
done
[ "$failures" -ne 0 ] || rm -rf "$work_dir"
finish "$target: the tools' C compiled without a message; each program printed ok, and BAD with a byte changed"
