#!/usr/bin/env bash
# cortex_m3_test.sh SOURCE_DIR TOOLS_DIR WORK_DIR GENERATOR CC CXX: builds
# examples/cortex-m3 in a cross build (the tools built for this machine by
# the example's add_subdirectory, with CC and CXX) and runs it under qemu:
# - the firmware ends with status 0 (its image's CRC-32 agrees, and its
#   settings' CRC-16, stored high byte first);
# - the image lies in flash, in .rodata or its own section, not in .data,
#   on a 4-byte boundary, and .data is not the image's size;
# - the image's bytes in flash are the raw image that ostrel wrote, which
#   .incbin included; the settings are in string form;
# - no global offset table (no position-independent code was forced);
# - the same firmware with one byte of the image changed ends with 1;
# - a second build runs nothing;
# - the firmware that checks itself (selfcheck), run from the raw image
#   that the build patched after linking, prints "ok" and ends with 0;
#   with one byte changed before its CRC or after it, "BAD" and 1; the
#   patched image is the program's own with the length and the CRC
#   changed, nothing else; its ELF file, unpatched, prints "BAD";
# - the same patched image as the Intel HEX flash file selfcheck_flash.hex,
#   booted with qemu's generic loader from the file itself: objcopy reads
#   it back as the patched image's bytes, it prints "ok" and ends with 0;
#   with one data byte changed and its record's checksum mended, "BAD"
#   and 1.
# Then builds it again with the prebuilt tools of TOOLS_DIR
# (OSTREL_HOST_TOOLS_DIR) and runs that, and in the same build folder
# selfcheck for a normal and a reflected model in both byte orders. Exits
# 77 (skipped) where the cross compiler, newlib's headers or qemu are
# missing.
set -u
source_dir=$1
tools_dir=$2
work_dir=$3
generator=$4
host_cc=$5
host_cxx=$6

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (Debian: gcc-arm-none-eabi, qemu-system-arm)" arm-none-eabi-gcc arm-none-eabi-nm \
    arm-none-eabi-objdump arm-none-eabi-objcopy arm-none-eabi-size arm-none-eabi-readelf qemu-system-arm timeout
if ! echo '#include <stdlib.h>' | arm-none-eabi-gcc -E -x c - >/dev/null 2>&1; then
    echo "newlib's C headers are not installed (Debian: libnewlib-dev): test skipped"
    exit 77
fi

fresh_dir "$work_dir"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}

# build NAME [cmake options]: configures and builds the example in
# WORK_DIR/NAME; stops the test when that fails.
build() {
    local bin=$work_dir/$1
    shift
    if ! cmake -S "$source_dir/examples/cortex-m3" -B "$bin" -G "$generator" \
            -DCMAKE_TOOLCHAIN_FILE="$source_dir/examples/cortex-m3/arm-none-eabi.cmake" \
            -DOSTREL_SOURCE_DIR="$source_dir" "$@" >"$bin.log" 2>&1 ||
       ! cmake --build "$bin" >>"$bin.log" 2>&1; then
        cat "$bin.log"
        echo "FAIL: the firmware in $bin did not build"
        rm -rf "$work_dir"
        exit 1
    fi
}

# run IMAGE: the status of the firmware under qemu (124 when it hung); what
# it writes through semihosting goes to standard error. IMAGE is an ELF
# file or a raw image loaded at address 0.
run() {
    timeout 30 qemu-system-arm -M lm3s6965evb -nographic -semihosting -monitor none \
        -serial none -kernel "$1" </dev/null
}

# run_hex FILE: the same for an Intel HEX file, which qemu's generic loader
# puts at the addresses its records give.
run_hex() {
    timeout 30 qemu-system-arm -M lm3s6965evb -nographic -semihosting -monitor none \
        -serial none -device loader,file="$1" </dev/null
}

# change_hex_byte FILE ADDRESS: adds 1 to the data byte at ADDRESS of the
# Intel HEX file FILE and mends its record's checksum, the two's
# complement of the low byte of the sum of the record's other bytes; fails
# where no data record holds ADDRESS. Records of type 04 give the upper 16
# bits of the addresses that follow.
change_hex_byte() {
    local line upper=0 count offset type index record byte sum i found=0 lines=()
    while IFS= read -r line; do
        line=${line%$'\r'}
        count=$((16#${line:1:2})) offset=$((16#${line:3:4})) type=$((16#${line:7:2}))
        [ "$type" -eq 4 ] && upper=$((16#${line:9:4} << 16))
        index=$(($2 - upper - offset))
        if [ "$type" -eq 0 ] && [ "$index" -ge 0 ] && [ "$index" -lt "$count" ]; then
            byte=$(((16#${line:9 + 2 * index:2} + 1) % 256))
            record=${line:1:8 + 2 * index}$(printf %02X "$byte")${line:11 + 2 * index:2 * (count - index - 1)}
            sum=0
            for ((i = 0; i < ${#record}; i += 2)); do
                sum=$((sum + 16#${record:i:2}))
            done
            line=:$record$(printf %02X $(((256 - sum % 256) % 256)))
            found=1
        fi
        lines+=("$line")
    done <"$1"
    [ "$found" -eq 1 ] && printf '%s\r\n' "${lines[@]}" >"$1"
}

# change_byte FILE OFFSET: adds 1 to the byte at OFFSET of FILE.
change_byte() {
    local byte
    byte=$(od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' ')
    printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# check_selfcheck BUILD WHAT: selfcheck_image.bin of the build folder BUILD,
# patched for WHAT (model and byte order), prints "ok" and ends with 0;
# with one byte changed, "BAD" and 1: the version word at 0x44, before the
# CRC at 0x4C (the first of the two CRC calls), and the image's last byte
# (the second call, up to the length).
check_selfcheck() {
    local image=$1/selfcheck_image.bin what=$2 changed=$work_dir/changed.bin output status offset
    [ -s "$image" ] || { fail "selfcheck, $what: the build made no $image"; return; }
    output=$(run "$image" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && grep -qx ok <<<"$output" ||
        fail "selfcheck, $what: the patched image ended with status $status, output: $output"
    for offset in $((0x44)) $(($(stat -c %s "$image") - 1)); do
        cp "$image" "$changed"
        change_byte "$changed" "$offset"
        output=$(run "$changed" 2>&1)
        status=$?
        [ "$status" -eq 1 ] && grep -qx BAD <<<"$output" ||
            fail "selfcheck, $what, byte $offset changed: status $status, output: $output"
    done
    rm -f "$changed"
    check_flash_file "$1/selfcheck_flash.hex" "$image" "$what"
}

# check_flash_file HEX IMAGE WHAT: the Intel HEX file HEX holds the bytes
# of the patched image IMAGE from flash's start (objcopy reads it back),
# and booted from it selfcheck prints "ok" and ends with 0; with the
# version word's first byte (0x44) changed and the checksum mended, it
# still reads back (objcopy checks every checksum), one byte differs, and
# selfcheck prints "BAD" and ends with 1.
check_flash_file() {
    local hex=$1 image=$2 what=$3 changed=$work_dir/changed.hex back=$work_dir/back.bin output status
    [ -s "$hex" ] || { fail "selfcheck, $what: the build made no $hex"; return; }
    arm-none-eabi-objcopy -I ihex -O binary "$hex" "$back" && cmp -s "$back" "$image" ||
        fail "selfcheck, $what: objcopy does not read $hex back as the patched image"
    output=$(run_hex "$hex" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && grep -qx ok <<<"$output" ||
        fail "selfcheck, $what: the flash file ended with status $status, output: $output"
    cp "$hex" "$changed"
    change_hex_byte "$changed" $((0x44)) || fail "selfcheck, $what: no record of $hex holds byte 0x44"
    arm-none-eabi-objcopy -I ihex -O binary "$changed" "$back" ||
        fail "selfcheck, $what: objcopy refuses the changed flash file"
    [ "$(cmp -l "$back" "$image" | awk '{ print $1 - 1 }')" = $((0x44)) ] ||
        fail "selfcheck, $what: the changed flash file differs elsewhere than at byte 0x44"
    output=$(run_hex "$changed" 2>&1)
    status=$?
    [ "$status" -eq 1 ] && grep -qx BAD <<<"$output" ||
        fail "selfcheck, $what, flash file with byte 0x44 changed: status $status, output: $output"
    rm -f "$changed" "$back"
}

build cross -DOSTREL_HOST_C_COMPILER="$host_cc" -DOSTREL_HOST_CXX_COMPILER="$host_cxx"
elf=$work_dir/cross/firmware.elf
[ -x "$work_dir/cross/ostrel/host-tools/bin/ostrel" ] ||
    fail "the tools were not built for the build machine"
file "$work_dir/cross/ostrel/host-tools/bin/ostrel" 2>/dev/null | grep -q ARM &&
    fail "the tools were built for ARM"

run "$elf"
status=$?
[ "$status" -eq 0 ] || fail "the firmware ended with status $status, not 0"

# A second build runs nothing: the tools for the build machine are built
# once, not on every build.
again=$(cmake --build "$work_dir/cross" 2>&1) || fail "the second build failed: $again"
case $again in
    *"Performing build step"* | *"Generating"*) fail "the second build did something: $again" ;;
esac
if [ "$generator" = Ninja ]; then
    grep -q '^ninja: no work to do\.$' <<<"$again" || fail "the second build did not say 'no work to do': $again"
fi

# Placement: "ADDRESS g O SECTION SIZE g_chImage" in the symbol table.
read -r address section size < <(arm-none-eabi-objdump -t "$elf" |
    awk '$NF == "g_chImage" { print $1, $(NF-2), $(NF-1) }')
echo "g_chImage: address 0x$address, section $section, size 0x$size"
case $section in
    .fw_image | .rodata) ;;
    *) fail "g_chImage is in $section, not in .fw_image or .rodata" ;;
esac
[ "$((16#$size))" -eq 131072 ] || fail "g_chImage has $((16#$size)) bytes, not 131072"
# Flash is 256 KiB at 0.
[ "$((16#$address + 16#$size))" -le $((256 * 1024)) ] || fail "g_chImage is not in flash"
[ "$((16#$address % 4))" -eq 0 ] || fail "g_chImage is not on a 4-byte boundary"
# The flash contents from the image's address on are image.bin.
flash=$work_dir/flash.bin
arm-none-eabi-objcopy -O binary "$elf" "$flash"
cmp -s <(tail -c +$((16#$address + 1)) "$flash" | head -c 131072) "$work_dir/cross/image.bin" ||
    fail "g_chImage in flash is not the raw image image.bin"
grep -qF $'\r\t"\\x' "$work_dir/cross/ostrel_generated/settings/settings.c" ||
    fail "settings.c is not in string form"
arm-none-eabi-size -A "$elf"
data=$(arm-none-eabi-size -A "$elf" | awk '$1 == ".data" { print $2 }')
[ "${data:-0}" -lt 131072 ] || fail ".data holds $data bytes: the image is in RAM"
# No position-independent code was forced on the generated files: no
# global offset table, which the linker script would need to place.
arm-none-eabi-size -A "$elf" | grep -q '^\.got' && fail "the firmware has a .got section"
relocations=$(arm-none-eabi-readelf -r "$work_dir"/cross/CMakeFiles/*.dir/ostrel_generated/*/*.obj) ||
    fail "readelf could not read the generated objects"
case $relocations in
    *R_ARM_ABS32*) ;;
    *) fail "the generated objects have no absolute relocation: $relocations" ;;
esac
case $relocations in
    *GOT*) fail "the generated code is addressed through the global offset table: $relocations" ;;
esac

# One byte of the image changed in the flash contents: the firmware must
# notice. The raw image starts at address 0, so a byte's file offset is its
# address.
bin=$work_dir/firmware.bin
arm-none-eabi-objcopy -O binary "$elf" "$bin"
run "$bin"
status=$?
[ "$status" -eq 0 ] || fail "the unchanged raw image ended with status $status, not 0"
change_byte "$bin" $((16#$address + 1000))
run "$bin"
status=$?
[ "$status" -eq 1 ] || fail "the firmware with a changed image ended with status $status, not 1"

# The firmware that checks itself, CRC-32 low byte first by default.
check_selfcheck "$work_dir/cross" "CRC-32, CRC_ORDER LOW"
# The patched image differs from the program's raw image in the length
# (bytes 0x48 to 0x4B) and the CRC (0x4C to 0x4F) only; cmp counts from 1.
raw=$work_dir/selfcheck.raw
arm-none-eabi-objcopy -O binary "$work_dir/cross/selfcheck.elf" "$raw"
[ "$(stat -c %s "$raw")" -eq "$(stat -c %s "$work_dir/cross/selfcheck_image.bin")" ] ||
    fail "the patched image is not as long as the program's raw image"
changed=$(cmp -l "$raw" "$work_dir/cross/selfcheck_image.bin" 2>/dev/null | awk '$1 < 73 || $1 > 80 { print $1 - 1 }')
[ -z "$changed" ] || fail "the patched image differs from the program's at bytes other than the fields: $changed"
# The ELF file keeps the header as compiled: its check fails.
output=$(run "$work_dir/cross/selfcheck.elf" 2>&1)
status=$?
[ "$status" -eq 1 ] && grep -qx BAD <<<"$output" ||
    fail "the unpatched ELF file ended with status $status, output: $output"

# The same with the prebuilt tools: nothing is built for the tools.
build prebuilt -DOSTREL_HOST_TOOLS_DIR="$tools_dir"
[ -e "$work_dir/prebuilt/ostrel/host-tools" ] && fail "the prebuilt tools were built again"
run "$work_dir/prebuilt/firmware.elf"
status=$?
[ "$status" -eq 0 ] || fail "the firmware built with the prebuilt tools ended with status $status"

# selfcheck for the other model and orders, each a new configure of the
# same build folder: CRC-32 is a reflected model, CRC-16/XMODEM a normal
# one.
for variant in CRC-32:HIGH CRC-16/XMODEM:LOW CRC-16/XMODEM:HIGH; do
    build prebuilt -DSELFCHECK_CRC_TYPE="${variant%:*}" -DSELFCHECK_CRC_ORDER="${variant#*:}"
    check_selfcheck "$work_dir/prebuilt" "${variant%:*}, CRC_ORDER ${variant#*:}"
done

rm -rf "$work_dir"
finish "the firmware ran under qemu: intact image 0, changed image 1; selfcheck ok, and BAD when changed, from its raw image and its Intel HEX file"
