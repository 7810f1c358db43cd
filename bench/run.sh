#!/usr/bin/env bash
# Times ostrel against the floor of writing its output and against `xxd -i`
# on the same pseudo-random input, and shows how ostrel's time and memory
# grow with the input's size.
#
#   bench/run.sh            (from anywhere; builds into build-bench/)
#
# The floor is `dd if=/dev/zero bs=1M` writing as many bytes as ostrel's
# output holds, to the same folder. At each of PAIR_SIZES the three run in
# rounds whose order alternates, each target removed before its run, and
# the script prints ostrel's time divided by dd's (how far ostrel is above
# the floor) beside xxd -i's time divided by ostrel's (how much faster
# ostrel is than xxd).
#
# Settings from the environment: PAIRS (rounds per pair size, at least 5;
# default 5), PAIR_SIZES (MiB; default "64 256"), RUNS (ostrel runs per size
# of the size table; default 3), SIZES (MiB; default "1 16 256 1024"),
# BENCH_DIR (where input and output go; default /dev/shm when it is there).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

PAIRS=${PAIRS:-5}
RUNS=${RUNS:-3}
BUILD=build-bench
SIZES=${SIZES:-"1 16 256 1024"}
PAIR_SIZES=${PAIR_SIZES:-"64 256"}
if [ "$PAIRS" -lt 5 ]; then
    echo "PAIRS must be 5 or more" >&2
    exit 2
fi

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
run_ostrel() { timed "$OSTREL" -sn "$IN" -tn "$OUT" -ct CRC-32 -ci 0xFFFFFFFF; }
run_xxd() { timed xxd -i "$IN" "$OUT"; }
run_dd() { timed dd if=/dev/zero of="$OUT" bs=1M count="$1" iflag=count_bytes status=none; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
make_input() { "$BENCHDATA" $(($1 * 1048576)) "$IN"; }

echo "Folder: $WORK ($(df -P "$WORK" | awk 'NR == 2 { print $1 }'))"
echo "CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)"
echo "xxd: $(xxd -v 2>&1 | head -n 1)"
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# pair_size MIB: the alternating rounds of ostrel, xxd -i and dd at one size.
pair_size() {
    make_input "$1"
    run_ostrel
    local bytes
    bytes=$(stat -c %s "$OUT")
    echo "$1 MiB input, $bytes bytes of output, $PAIRS rounds (order alternates):"
    local ow xw dw orss xrss i
    local ostrel_walls=() xxd_walls=() dd_walls=() floor_ratios=() xxd_ratios=() ostrel_rss=() xxd_rss=()
    for ((i = 1; i <= PAIRS; i++)); do
        if ((i % 2)); then
            run_ostrel; ow=$WALL orss=$RSS
            run_xxd; xw=$WALL xrss=$RSS
            run_dd "$bytes"; dw=$WALL
        else
            run_dd "$bytes"; dw=$WALL
            run_xxd; xw=$WALL xrss=$RSS
            run_ostrel; ow=$WALL orss=$RSS
        fi
        printf '  round %d: ostrel %7.3f s %6d KiB   xxd -i %7.3f s   dd %7.3f s   ostrel/dd %5.2f   xxd/ostrel %5.2f\n' \
            "$i" "$ow" "$orss" "$xw" "$dw" "$(ratio "$ow" "$dw")" "$(ratio "$xw" "$ow")"
        ostrel_walls+=("$ow") xxd_walls+=("$xw") dd_walls+=("$dw")
        floor_ratios+=("$(ratio "$ow" "$dw")") xxd_ratios+=("$(ratio "$xw" "$ow")")
        ostrel_rss+=("$orss") xxd_rss+=("$xrss")
    done
    printf '  median wall time: ostrel %.3f s, xxd -i %.3f s, dd %.3f s\n' \
        "$(median "${ostrel_walls[@]}")" "$(median "${xxd_walls[@]}")" "$(median "${dd_walls[@]}")"
    printf '  median ostrel / dd: %.2f   median xxd -i / ostrel: %.2f\n' \
        "$(median "${floor_ratios[@]}")" "$(median "${xxd_ratios[@]}")"
    printf '  peak memory (max RSS): ostrel %d KiB, xxd -i %d KiB\n' \
        "$(largest "${ostrel_rss[@]}")" "$(largest "${xxd_rss[@]}")"
    echo
}

echo "ostrel -ct CRC-32 -ci 0xFFFFFFFF against the dd floor and xxd -i:"
for size in $PAIR_SIZES; do
    pair_size "$size"
done

echo "ostrel by input size (median of $RUNS runs; peak memory the largest of them):"
printf '  %8s %10s %12s %14s\n' "MiB" "wall s" "s per MiB" "max RSS KiB"
for size in $SIZES; do
    make_input "$size"
    walls=() rss=()
    for ((i = 1; i <= RUNS; i++)); do
        run_ostrel
        walls+=("$WALL") rss+=("$RSS")
    done
    wall=$(median "${walls[@]}")
    printf '  %8d %10.3f %12.5f %14d\n' "$size" "$wall" "$(awk -v w="$wall" -v s="$size" 'BEGIN { print w / s }')" "$(largest "${rss[@]}")"
done
