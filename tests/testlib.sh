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

# let_time_pass FILE: waits until a file changed now is newer than FILE
# (at once where the file system keeps fractions of a second), touching
# time_probe in the current folder.
let_time_pass() {
    local then
    then=$(stat -c %.9Y "$1" | tr -d .)
    while :; do
        touch time_probe
        [ "$(stat -c %.9Y time_probe | tr -d .)" -gt "$then" ] && break
        sleep 0.05
    done
}

# count TEXT OUTPUT: how often TEXT stands in OUTPUT.
count() {
    grep -o -F -- "$1" <<<"$2" | wc -l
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

# check_documents WHAT DIR SOURCE_DIR VERSION: the unpacked package WHAT
# holds in DIR the sources' README.md, CHANGELOG.md (its newest version
# VERSION) and doc/*.md, no more and no fewer of them, each as it is in
# SOURCE_DIR. Sources without doc/*.md fail.
check_documents() {
    local what=$1 dir=$2 source_dir=$3 version=$4 sources file newest
    sources=$(cd "$source_dir" && ls doc/*.md 2>/dev/null || true)
    if [ -z "$sources" ]; then
        fail "the sources hold no doc/*.md: $what's doc/ cannot be checked"
    elif [ "$(cd "$dir" && ls doc/*.md 2>/dev/null || true)" != "$sources" ]; then
        fail "$what's doc/ holds not the sources' doc/*.md: $(ls "$dir/doc" 2>/dev/null | tr '\n' ' ')"
    fi
    for file in README.md CHANGELOG.md $sources; do
        cmp -s "$dir/$file" "$source_dir/$file" || fail "$what's $file is not the sources' $file"
    done
    newest=$(grep -m 1 '^## ' "$dir/CHANGELOG.md" 2>/dev/null || true)
    [[ $newest == "## $version "* ]] || fail "$what's CHANGELOG.md does not begin with version $version: $newest"
}

# run_tools_suite NAME HOST LINUX_BUILD TOOLS_DIR [LAUNCHER...]: the tests
# labelled "tools" of LINUX_BUILD run on the programs in TOOLS_DIR, started
# through LAUNCHER, on HOST (OSTREL_TEST_HOST: windows or linux, which says
# what the rows may use); at most 8 at a time. Prints how long it took.
run_tools_suite() {
    local name=$1 host=$2 linux=$3 tools=$4 jobs start
    shift 4
    jobs=$(nproc)
    [ "$jobs" -le 8 ] || jobs=8
    start=$(date +%s)
    OSTREL_TEST_HOST=$host OSTREL_TEST_LAUNCHER="$*" OSTREL_TEST_TOOLS_DIR=$tools \
        ctest --test-dir "$linux" -L tools --output-on-failure --no-tests=error -j "$jobs"
    echo "$name run: $(($(date +%s) - start)) s"
}

# product_folders DIR: the folders of the programs' code, one a line, as
# names below DIR/src: those DIR/src/CMakeLists.txt adds.
product_folders() {
    sed -n 's/^[[:space:]]*add_subdirectory(\([^)[:space:]]*\)).*/\1/p' "$1/src/CMakeLists.txt"
}
