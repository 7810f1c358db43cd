#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz with clang and runs each one
# for a bounded time (as many side by side as there are processors),
# starting from its seed corpus in fuzz/corpus/<target> (new inputs go to
# build-fuzz/corpus/<target>, not into the repository).
# The command-line targets get the dictionary the build wrote from the
# programs' key tables (build-fuzz/<target>.dict, see fuzz/make_dict.cpp).
# Any finding (crash, sanitizer report, broken invariant, leak, timeout)
# fails the script; the input is left in build-fuzz/findings/.
# Usage: fuzz/run.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DOSTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j

# The whole-run target writes its files under TMPDIR, each synced to disk
# before it replaces its target: on a memory file system (/dev/shm, where
# there is one) that costs nothing, on a disk it would take most of the run.
tmp=$(mktemp -d "$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "$PWD/build-fuzz")/ostrel-fuzz.XXXXXX")

# run_target TARGET: runs one target for the given time, its output in
# build-fuzz/TARGET.log; the target's status.
run_target() {
  local target=$1 work=build-fuzz/corpus/$1 dict=()
  mkdir -p "$work" build-fuzz/findings
  [[ $target != *_cmdline ]] || dict=(-dict="build-fuzz/$target.dict")
  TMPDIR=$tmp build-fuzz/bin/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    "${dict[@]}" -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$target- "$work" "fuzz/corpus/$target" \
    >"build-fuzz/$target.log" 2>&1
}

# The targets run side by side, as many at a time as there are processors
# (each uses one), so that each still has one to itself for its time; their
# results are reported in this order.
targets=(fuzz_ostrel_cmdline fuzz_pellik_cmdline fuzz_ostrel_run fuzz_pellik_run)
slots=$(nproc)
pids=()
# Stopped early (Ctrl+C, a failure of this script), it stops the targets.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
failed=0
reported=0
# report_next: waits for the oldest target still running and reports it.
report_next() {
  local target=${targets[$reported]} status=0 runs
  wait "${pids[$reported]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log")
  echo "$target: ${runs:-?} executions in ${seconds} s, exit status $status"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "build-fuzz/$target.log"
    failed=1
  fi
  reported=$((reported + 1))
}
for target in "${targets[@]}"; do
  [ $((${#pids[@]} - reported)) -lt "$slots" ] || report_next
  run_target "$target" &
  pids+=($!)
done
while [ "$reported" -lt ${#pids[@]} ]; do
  report_next
done
exit $failed
