#!/usr/bin/env bash
# lintian_test.sh BUILD_DIR: the .deb that cpack makes of the build passes
# Debian's lintian without an error; its warnings are listed. Exits 77
# (skipped), saying why, where lintian or cpack is missing (.ci/run
# installs lintian).
set -u
build=$1

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (the .deb is not checked)" cpack
skip_unless_installed " (Debian: lintian; the .deb is not checked)" lintian

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
report=$(lintian "$deb" 2>&1)
status=$?
grep -E '^[EW]: ' <<<"$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
[ $status -eq 0 ] || grep -q '^E: ' <<<"$report" || fail "lintian failed ($status): $report"
finish "lintian: $(basename "$deb") without errors, $(grep -c '^W: ' <<<"$report") warnings"
