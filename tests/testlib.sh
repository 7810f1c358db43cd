# testlib.sh: what the shell tests share, sourced by each: skipping with
# the reason, counting failures, a fresh work folder and the final status.

failures=0

# fail TEXT: counts a failure and says what it was.
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# skip_unless_installed REASON PROGRAM...: ends the test as skipped (77),
# saying why, when one of the programs is missing.
skip_unless_installed() {
    local reason=$1 program
    shift
    for program in "$@"; do
        if ! command -v "$program" >/dev/null 2>&1; then
            echo "$program is not installed$reason: test skipped"
            exit 77
        fi
    done
}

# fresh_dir DIR: an empty folder DIR.
fresh_dir() {
    rm -rf "$1"
    mkdir -p "$1"
}

# finish TEXT: exits 1 after failures, otherwise prints TEXT and exits 0.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failures"
        exit 1
    fi
    echo "$*"
    exit 0
}
