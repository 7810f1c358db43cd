#!/usr/bin/env bash
# structure_test.sh SOURCE_DIR [RULES]: the layout rules of the tools' own
# code, in the folders SOURCE_DIR's top-level CMakeLists.txt adds (besides
# bench, fuzz and tests). Prints one line for each fault found.
# - Each folder includes only the headers RULES (structure_rules.txt beside
#   this script) lists for it, and its own: operating-system headers only
#   in platform/, and no folder reaches into one it is not meant to use.
#   Every folder has its lines in RULES, and RULES names no other folder.
# - No function of the programs is longer than 60 lines, from the line of
#   its name to its closing brace, as universal-ctags reads them. A function
#   with its body's braces in the first column that ctags does not read
#   (ctags 5.9 passes over a template returning a pointer that takes an
#   array by reference) is measured from its signature instead.
# Exits 77 (skipped), saying why, where universal-ctags is missing and the
# headers are right.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/testlib.sh"
src=$1
rules=${2:-$here/structure_rules.txt}
[[ $rules == /* ]] || rules=$PWD/$rules
limit=60
[ -f "$rules" ] || { echo "$rules: no such file"; exit 1; }
cd "$src" || exit 1
status=0

# report TEXT: one fault.
report() {
    echo "$*"
    status=1
}

mapfile -t folders < <(product_folders .)
declare -A added ruled allowed
for folder in "${folders[@]}"; do
    added[$folder]=1
done
while read -r folder headers; do
    ruled[$folder]=1
    for header in $headers; do
        allowed["$folder $header"]=1
    done
done < <(grep -vE '^[[:space:]]*(#|$)' "$rules")
for folder in "${folders[@]}"; do
    [ -n "${ruled[$folder]+set}" ] || report "$folder/ has no line in ${rules##*/}"
done
for folder in $(printf '%s\n' "${!ruled[@]}" | sort); do
    [ -n "${added[$folder]+set}" ] || report "${rules##*/} names $folder/, which CMakeLists.txt does not add"
done

shopt -s nullglob
files=()
for folder in "${folders[@]}"; do
    files+=("$folder"/*.cpp "$folder"/*.h)
done

# The headers: a quote-include of a file beside the including one, or one
# on its folder's list.
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*(<[^>]*>|"[^"]*"|[^[:space:]]*)'
while IFS=: read -r file number text; do
    [[ $text =~ $include ]] || continue
    header=${BASH_REMATCH[1]}
    folder=${file%/*}
    [[ $header == \"*\" && -f $folder/${header:1:${#header}-2} ]] && continue
    [ -n "${allowed["$folder $header"]+set}" ] ||
        report "$file:$number: #include $header is not allowed in $folder/"
done < <(grep -nHE "$include" "${files[@]}" </dev/null)

if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    [ "$status" -eq 0 ] || exit 1
    echo "universal-ctags is not installed (Debian: universal-ctags): function lengths not checked, test skipped"
    exit 77
fi

# The functions' lines, as ctags reads them: name, file, first line, then
# fields that hold the end line and the enclosing scope.
tags=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$tags" "$errors"' EXIT
if ! ctags --options=NONE --language-force=C++ --kinds-C++=f --fields=+nes --excmd=number -u -o - \
        "${files[@]}" >"$tags" 2>"$errors"; then
    grep -v 'No options will be read' "$errors"
    echo "ctags failed"
    exit 1
fi

# The tags first, then the sources for the functions ctags did not read: a
# signature line that starts in the first column, a brace in the first
# column opening the body and another closing it.
awk -F'\t' -v limit="$limit" -v tags="$tags" '
    function long(file, line, name, n, note) {
        if (n > limit) {
            printf "%s:%d: %s is %d lines long (at most %d%s)\n", file, line, name, n, limit, note
            faults = 1
        }
    }
    FILENAME == tags {
        first = $3 + 0; end = ""; scope = ""
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^end:/) end = substr($i, 5)
            else if ($i ~ /^(namespace|class|struct|union):/) scope = substr($i, index($i, ":") + 1) "::"
        }
        if (end == "") {
            printf "%s:%d: ctags gives no end line for %s%s\n", $2, first, scope, $1
            faults = 1
            next
        }
        ended[$2 SUBSEP end] = 1
        long($2, first, scope $1, end - first + 1, "")
        next
    }
    FNR == 1 { sig = 0; start = 0 }
    start == 0 && /^[A-Za-z_].*\(/ && !/;[[:space:]]*$/ && sig == 0 {
        sig = FNR
        name = $0
        sub(/[[:space:]]*\(.*/, "", name)
        sub(/.*[^A-Za-z0-9_:~]/, "", name)
    }
    start == 0 && /;[[:space:]]*$/ { sig = 0 }
    start == 0 && /^\{/ { start = sig; sig = 0; next }
    start != 0 && /^\}/ {
        if (!((FILENAME, FNR) in ended))
            long(FILENAME, start, name, FNR - start + 1, "; measured by its braces: ctags does not read it")
        start = 0
    }
    END { exit faults }' "$tags" "${files[@]}" || status=1
exit $status
