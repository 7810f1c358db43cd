#!/usr/bin/env bash
# Times ostrel against the floor of writing its output and against `xxd -i`
# on the same pseudo-random input, shows how ostrel's time and memory grow
# with the input's size, and times the compile of each array form.
#
#   bench/run.sh            (from anywhere; builds into build-bench/)
#
# The floor is `dd if=/dev/zero bs=1M` writing as many bytes as ostrel's
# output holds, to the same folder. At each of PAIR_SIZES ostrel runs with
# CRC-32, CRC-16/MODBUS, CRC-16/XMODEM, CRC-8, with CRC-32 at one value a
# row (-ir 1) and with CRC-32 in the string and the binary form (-af), each
# followed by the floor of its output's size, in rounds with xxd -i and
# `cp` of the input whose order alternates, each target removed before its
# run. The script prints each variant's time divided by its floor's (how
# far ostrel is above the floor), that ratio divided by CRC-32's of the
# same round, the binary form's time divided by cp's, and xxd -i's time
# divided by ostrel's with CRC-32 (how much faster ostrel is than xxd).
#
# At each of FLASH_SIZES the list form and the flash forms (-af ihex,
# -af srec), each with -ct CRC-32 -ci 0xFFFFFFFF, run in rounds whose order
# alternates: per form the output's size, the median wall time, the median
# of the rounds' ratios of its time per output byte over the list form's,
# and the peak memory.
#
# At each of COMPILE_SIZES the same input with CRC-32 in the list and the
# string form, xxd -i's output and a C file that includes ostrel's raw
# image (-af binary) with .incbin are compiled with gcc and clang -O2 -c
# (those of them installed), COMPILE_RUNS times each: the median wall time
# and the largest peak memory (GNU time -v), and the list form's figures
# divided by the string form's.
#
# At each of FIXED_SIZES each form (list, string, binary) runs with
# `-ct CRC-32 -cp 0`, the CRC in the array's first bytes (the worst place:
# its row is written again at the end), and with `-ct CRC-32` alone, in
# rounds whose order alternates: the median wall time of each and the
# median of the rounds' ratios, -cp 0 over without.
#
# Settings from the environment: PAIRS (rounds per pair size, at least 5;
# default 5), PAIR_SIZES (MiB; default "64 256"), RUNS (ostrel runs per size
# of the size table; default 3), SIZES (MiB; default "1 16 256 1024"),
# COMPILE_SIZES (MiB; default "4 16"), COMPILE_RUNS (default 3),
# FIXED_SIZES (MiB; default 256), FIXED_PAIRS (rounds per form, at least 5;
# default 5), FLASH_SIZES (MiB; default 256), FLASH_PAIRS (rounds, at least
# 5; default 5), PARTS (which parts run: any of "pairs sizes fixed flash
# compile"; default all), BENCH_DIR (where input and output go; default /dev/shm when
# it is there).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

PAIRS=${PAIRS:-5}
RUNS=${RUNS:-3}
BUILD=build-bench
SIZES=${SIZES:-"1 16 256 1024"}
PAIR_SIZES=${PAIR_SIZES:-"64 256"}
COMPILE_SIZES=${COMPILE_SIZES:-"4 16"}
COMPILE_RUNS=${COMPILE_RUNS:-3}
FIXED_SIZES=${FIXED_SIZES:-256}
FIXED_PAIRS=${FIXED_PAIRS:-5}
FLASH_SIZES=${FLASH_SIZES:-256}
FLASH_PAIRS=${FLASH_PAIRS:-5}
PARTS=${PARTS:-"pairs sizes fixed flash compile"}
if [ "$PAIRS" -lt 5 ] || [ "$FIXED_PAIRS" -lt 5 ] || [ "$FLASH_PAIRS" -lt 5 ]; then
    echo "PAIRS, FIXED_PAIRS and FLASH_PAIRS must be 5 or more" >&2
    exit 2
fi
# part NAME: whether PARTS names the part.
part() { [[ " $PARTS " == *" $1 "* ]]; }

# GNU time for the peak memory, xxd for the comparison: Debian packages.
missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v xxd >/dev/null 2>&1 || missing+=(xxd)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "Building the release configuration in $BUILD/ ..."
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j --target ostrel benchdata >/dev/null
OSTREL=$PWD/$BUILD/bin/ostrel
BENCHDATA=$PWD/$BUILD/bin/benchdata

if [ -z "${BENCH_DIR:-}" ]; then
    BENCH_DIR=${TMPDIR:-/tmp}
    [ -d /dev/shm ] && [ -w /dev/shm ] && BENCH_DIR=/dev/shm
fi
WORK=$(mktemp -d "$BENCH_DIR/ostrel-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
IN=$WORK/input.bin
OUT=$WORK/input.bin.c

# timed CMD...: runs CMD with standard output discarded after removing the
# previous output; sets WALL (seconds) and RSS (peak resident KiB).
timed() {
    rm -f "$OUT"
    local t0=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null
    local t1=$EPOCHREALTIME
    WALL=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    RSS=$(tail -n 1 "$WORK/rss")
}

# The ostrel command lines of the paired rounds: CRC-32 first (the others
# are compared with it), then the other update rules and widths, then one
# value a row, where the row start and the progress report come with every
# value. Each runs against the floor of its own output's size.
VARIANTS=("CRC-32" "CRC-16/MODBUS" "CRC-16/XMODEM" "CRC-8" "-ir 1" "-af string" "-af binary")
VARIANT_ARGS=("-ct CRC-32 -ci 0xFFFFFFFF" "-ct CRC-16/MODBUS -ci 0xFFFF" "-ct CRC-16/XMODEM -ci 0"
    "-ct CRC-8 -ci 0" "-ir 1 -ct CRC-32 -ci 0xFFFFFFFF" "-af string -ct CRC-32 -ci 0xFFFFFFFF"
    "-af binary -ct CRC-32 -ci 0xFFFFFFFF")
BINARY=6
# shellcheck disable=SC2086
run_ostrel() { timed "$OSTREL" -sn "$IN" -tn "$OUT" ${VARIANT_ARGS[$1]}; }
run_xxd() { timed xxd -i "$IN" "$OUT"; }
run_cp() { timed cp "$IN" "$OUT"; }
run_dd() { timed dd if=/dev/zero of="$OUT" bs=1M count="$1" iflag=count_bytes status=none; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
make_input() { "$BENCHDATA" $(($1 * 1048576)) "$IN"; }

echo "Folder: $WORK ($(df -P "$WORK" | awk 'NR == 2 { print $1 }'))"
echo "CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)"
echo "xxd: $(xxd -v 2>&1 | head -n 1)"
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# pair_size MIB: the alternating rounds of the ostrel variants, xxd -i and
# dd at one size.
pair_size() {
    make_input "$1"
    local n=${#VARIANTS[@]} v i
    local bytes=() walls=() ratios=() rss=() rel=()
    for ((v = 0; v < n; v++)); do
        run_ostrel "$v"
        bytes[v]=$(stat -c %s "$OUT")
        walls[v]="" ratios[v]="" rss[v]="" rel[v]=""
    done
    local shown="" cp_walls=() cp_ratios=() cw
    for ((v = 0; v < n; v++)); do
        shown+="${shown:+, }${VARIANTS[v]} ${bytes[v]}"
    done
    echo "$1 MiB input, $PAIRS rounds (order alternates); output bytes: $shown:"
    local xxd_walls=() xxd_rss=() xxd_ratios=() dd_walls=() ow=() dw=() xw xr order
    for ((i = 1; i <= PAIRS; i++)); do
        order=$(seq 0 $((n + 1)))
        ((i % 2)) || order=$(seq $((n + 1)) -1 0)
        for v in $order; do
            if ((v == n + 1)); then
                run_cp; cw=$WALL
            elif ((v == n)); then
                run_xxd; xw=$WALL xr=$RSS
            elif ((i % 2)); then
                run_ostrel "$v"; ow[v]=$WALL; rss[v]+=" $RSS"
                run_dd "${bytes[v]}"; dw[v]=$WALL
            else
                run_dd "${bytes[v]}"; dw[v]=$WALL
                run_ostrel "$v"; ow[v]=$WALL; rss[v]+=" $RSS"
            fi
        done
        local line="  round $i:"
        for ((v = 0; v < n; v++)); do
            local r
            r=$(ratio "${ow[v]}" "${dw[v]}")
            walls[v]+=" ${ow[v]}" ratios[v]+=" $r" rel[v]+=" $(ratio "$r" "$(ratio "${ow[0]}" "${dw[0]}")")"
            line+=$(printf ' %s %.3f s (%.2f)' "${VARIANTS[v]}" "${ow[v]}" "$r")
        done
        printf '%s   xxd -i %.3f s   dd %.3f s   cp %.3f s\n' "$line" "$xw" "${dw[0]}" "$cw"
        xxd_walls+=("$xw") xxd_rss+=("$xr") dd_walls+=("${dw[0]}") xxd_ratios+=("$(ratio "$xw" "${ow[0]}")")
        cp_walls+=("$cw") cp_ratios+=("$(ratio "${ow[BINARY]}" "$cw")")
    done
    printf '  %-14s %10s %10s %14s %14s\n' "ostrel" "median s" "over dd" "over CRC-32's" "max RSS KiB"
    for ((v = 0; v < n; v++)); do
        # shellcheck disable=SC2086
        printf '  %-14s %10.3f %10.2f %14.2f %14d\n' "${VARIANTS[v]}" "$(median ${walls[v]})" \
            "$(median ${ratios[v]})" "$(median ${rel[v]})" "$(largest ${rss[v]})"
    done
    printf '  median wall time: xxd -i %.3f s, dd %.3f s (CRC-32 output); median xxd -i / ostrel CRC-32: %.2f\n' \
        "$(median "${xxd_walls[@]}")" "$(median "${dd_walls[@]}")" "$(median "${xxd_ratios[@]}")"
    printf '  median cp %.3f s; median -af binary / cp: %.2f\n' "$(median "${cp_walls[@]}")" \
        "$(median "${cp_ratios[@]}")"
    printf '  peak memory (max RSS): xxd -i %d KiB\n' "$(largest "${xxd_rss[@]}")"
    echo
}

if part pairs; then
    echo "ostrel against the dd floor (each variant's own output size) and xxd -i:"
    for size in $PAIR_SIZES; do
        pair_size "$size"
    done
fi

if part sizes; then
    echo "ostrel -ct CRC-32 by input size (median of $RUNS runs; peak memory the largest of them):"
    printf '  %8s %10s %12s %14s\n' "MiB" "wall s" "s per MiB" "max RSS KiB"
    for size in $SIZES; do
        make_input "$size"
        walls=() rss=()
        for ((i = 1; i <= RUNS; i++)); do
            run_ostrel 0
            walls+=("$WALL") rss+=("$RSS")
        done
        wall=$(median "${walls[@]}")
        printf '  %8d %10.3f %12.5f %14d\n' "$size" "$wall" "$(awk -v w="$wall" -v s="$size" 'BEGIN { print w / s }')" "$(largest "${rss[@]}")"
    done
fi

# fixed_size MIB: per form, the alternating rounds of -ct CRC-32 -cp 0
# and -ct CRC-32 alone at one size.
fixed_size() {
    make_input "$1"
    echo "  $1 MiB input, $FIXED_PAIRS rounds per form (order alternates):"
    printf '  %-8s %14s %14s %14s %14s\n' "form" "-cp 0 s" "without s" "ratio" "max RSS KiB"
    local form i at_walls no_walls ratios rss at_wall no_wall
    for form in list string binary; do
        at_walls=() no_walls=() ratios=() rss=()
        for ((i = 1; i <= FIXED_PAIRS; i++)); do
            if ((i % 2)); then
                timed "$OSTREL" -sn "$IN" -tn "$OUT" -af "$form" -ct CRC-32 -cp 0; at_wall=$WALL; rss+=("$RSS")
                timed "$OSTREL" -sn "$IN" -tn "$OUT" -af "$form" -ct CRC-32; no_wall=$WALL
            else
                timed "$OSTREL" -sn "$IN" -tn "$OUT" -af "$form" -ct CRC-32; no_wall=$WALL
                timed "$OSTREL" -sn "$IN" -tn "$OUT" -af "$form" -ct CRC-32 -cp 0; at_wall=$WALL; rss+=("$RSS")
            fi
            at_walls+=("$at_wall") no_walls+=("$no_wall") ratios+=("$(ratio "$at_wall" "$no_wall")")
        done
        printf '  %-8s %14.3f %14.3f %14.3f %14d\n' "$form" "$(median "${at_walls[@]}")" \
            "$(median "${no_walls[@]}")" "$(median "${ratios[@]}")" "$(largest "${rss[@]}")"
    done
}

if part fixed; then
    echo
    echo "The CRC in the array's first bytes (-cp 0) against the CRC after the data, -ct CRC-32 (medians):"
    for size in $FIXED_SIZES; do
        fixed_size "$size"
    done
fi

# flash_size MIB: the list form, -af ihex and -af srec in alternating
# rounds at one size, each compared per output byte with the list form of
# the same round.
FLASH_FORMS=("list" "-af ihex" "-af srec")
FLASH_ARGS=("" "-af ihex" "-af srec")
flash_size() {
    make_input "$1"
    local n=${#FLASH_FORMS[@]} v i order
    local bytes=() walls=() ratios=() rss=() w=()
    for ((v = 0; v < n; v++)); do
        # shellcheck disable=SC2086
        timed "$OSTREL" -sn "$IN" -tn "$OUT" ${FLASH_ARGS[v]} -ct CRC-32 -ci 0xFFFFFFFF
        bytes[v]=$(stat -c %s "$OUT")
        walls[v]="" ratios[v]="" rss[v]=""
    done
    echo "  $1 MiB input, $FLASH_PAIRS rounds (order alternates):"
    for ((i = 1; i <= FLASH_PAIRS; i++)); do
        order=$(seq 0 $((n - 1)))
        ((i % 2)) || order=$(seq $((n - 1)) -1 0)
        for v in $order; do
            # shellcheck disable=SC2086
            timed "$OSTREL" -sn "$IN" -tn "$OUT" ${FLASH_ARGS[v]} -ct CRC-32 -ci 0xFFFFFFFF
            w[v]=$WALL rss[v]+=" $RSS"
        done
        for ((v = 0; v < n; v++)); do
            walls[v]+=" ${w[v]}"
            ratios[v]+=" $(awk -v a="${w[v]}" -v na="${bytes[v]}" -v b="${w[0]}" -v nb="${bytes[0]}" \
                'BEGIN { printf "%.4f", (a / na) / (b / nb) }')"
        done
    done
    printf '  %-10s %14s %10s %16s %14s\n' "form" "output bytes" "median s" "per byte / list" "max RSS KiB"
    for ((v = 0; v < n; v++)); do
        # shellcheck disable=SC2086
        printf '  %-10s %14d %10.3f %16.3f %14d\n' "${FLASH_FORMS[v]}" "${bytes[v]}" "$(median ${walls[v]})" \
            "$(median ${ratios[v]})" "$(largest ${rss[v]})"
    done
}

if part flash; then
    echo
    echo "The flash files against the list form, -ct CRC-32 -ci 0xFFFFFFFF (medians; time per output byte):"
    for size in $FLASH_SIZES; do
        flash_size "$size"
    done
fi

# compiled CC FILE: compiles FILE with CC -O2 -c COMPILE_RUNS times; sets
# CWALL (median seconds) and CRSS (largest peak resident KiB) from GNU
# time -v.
compiled() {
    local walls=() rss=() i elapsed
    for ((i = 1; i <= COMPILE_RUNS; i++)); do
        /usr/bin/time -v -o "$WORK/time" "$1" -O2 -c "$2" -o "$WORK/out.o"
        # "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:07.12"
        elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
            for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' "$WORK/time")
        walls+=("$elapsed")
        rss+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time")")
    done
    CWALL=$(median "${walls[@]}")
    CRSS=$(largest "${rss[@]}")
}

part compile || exit 0
COMPILERS=()
for cc in gcc clang; do
    command -v "$cc" >/dev/null 2>&1 && COMPILERS+=("$cc")
done
echo
echo "The compile at -O2 -c (median of $COMPILE_RUNS runs; peak memory the largest of them):"
for cc in "${COMPILERS[@]}"; do
    echo "  $cc: $("$cc" --version | head -n 1)"
done
printf '  %6s %-28s %-6s %10s %14s\n' "MiB" "file" "cc" "wall s" "max RSS MiB"
for size in $COMPILE_SIZES; do
    make_input "$size"
    "$OSTREL" -sn "$IN" -tn "$WORK/list.c" -ct CRC-32 -ci 0xFFFFFFFF >/dev/null
    "$OSTREL" -sn "$IN" -tn "$WORK/string.c" -af string -ct CRC-32 -ci 0xFFFFFFFF >/dev/null
    "$OSTREL" -sn "$IN" -tn "$WORK/image.bin" -af binary -ct CRC-32 -ci 0xFFFFFFFF >/dev/null
    (cd "$WORK" && xxd -i input.bin xxd.c)
    printf '__asm__(".section .rodata\\n.globl image\\nimage:\\n.incbin \\"%s\\"\\n.previous\\n");\n' \
        "$WORK/image.bin" >"$WORK/incbin.c"
    for cc in "${COMPILERS[@]}"; do
        declare -A wall_of=() rss_of=()
        for form in "list.c:ostrel list form" "string.c:ostrel -af string" "xxd.c:xxd -i" \
                    "incbin.c:.incbin of ostrel -af binary"; do
            compiled "$cc" "$WORK/${form%%:*}"
            wall_of[${form%%:*}]=$CWALL rss_of[${form%%:*}]=$CRSS
            printf '  %6d %-28s %-6s %10.2f %14.0f\n' "$size" "${form#*:}" "$cc" "$CWALL" \
                "$(awk -v k="$CRSS" 'BEGIN { print k / 1024 }')"
        done
        printf '  %6d %-28s %-6s %10.1f %14.1f\n' "$size" "list form / string form" "$cc" \
            "$(ratio "${wall_of[list.c]}" "${wall_of[string.c]}")" \
            "$(ratio "${rss_of[list.c]}" "${rss_of[string.c]}")"
    done
done
