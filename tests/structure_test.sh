#!/usr/bin/env bash
# structure_test.sh SOURCE_DIR [RULES]: the layout rules of the tools' own
# code, in the folders of SOURCE_DIR/src that src/CMakeLists.txt adds.
# Prints one line for each fault found.
# - Every quote-include of ours names its folder ("crc/crc.h"), from src/,
#   the one include root, and resolves to exactly one file: the header
#   under src/, and nothing beside the including file or in a library's
#   own folder of the same name. The tests, fuzz targets and benchmarks
#   include their own helpers (beside them or in tests/support) by bare
#   name and the programs' headers the same way as src/ does.
# - Each folder includes only the headers RULES (structure_rules.txt beside
#   this script) lists for it, and its own: operating-system headers only
#   in platform/, and no folder reaches into one it is not meant to use.
#   Every folder has its lines in RULES, and RULES names no other folder.
# - Each folder another's include reaches stands on that folder's row of
#   the table "Which may use which" in doc/architecture.md, and lower in
#   the table: the arrows run down it, so no folder's includes run back up
#   or in a circle. Every folder has its row, and each row's folders use
#   only folders below it.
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
table=doc/architecture.md
[ -f "$rules" ] || { echo "$rules: no such file"; exit 1; }
cd "$src" || exit 1
status=0

# report TEXT: one fault.
report() {
    echo "$*"
    status=1
}

mapfile -t folders < <(product_folders .)
declare -A added ruled allowed row uses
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
    [ -n "${added[$folder]+set}" ] || report "${rules##*/} names $folder/, which src/CMakeLists.txt does not add"
done

# The table of doc/architecture.md: each row's folders (its first cell)
# get the row's number and the folders of its second cell as their uses.
number=0
while IFS='|' read -r _ users used _; do
    number=$((number + 1))
    for folder in $(grep -oE '`[a-z0-9_]+/`' <<<"$users" | tr -d '`/'); do
        row[$folder]=$number
        uses[$folder]=" $(grep -oE '`[a-z0-9_]+/`' <<<"$used" | tr -d '`/' | tr '\n' ' ')"
    done
done < <(sed -n '/^## Which may use which/,/^## /p' "$table" 2>/dev/null | grep -E '^\| `')
for folder in "${folders[@]}"; do
    [ -n "${row[$folder]+set}" ] || report "$folder/ has no row in $table"
done
for folder in $(printf '%s\n' "${!row[@]}" | sort); do
    for used in ${uses[$folder]}; do
        [ -n "${row[$used]+set}" ] && [ "${row[$used]}" -gt "${row[$folder]}" ] ||
            report "$table: $folder/ uses $used/, which has no row below it"
    done
done

shopt -s nullglob globstar
files=()
for folder in "${folders[@]}"; do
    files+=(src/"$folder"/*.cpp src/"$folder"/*.h)
done
own=(tests/**/*.cpp tests/**/*.h fuzz/**/*.cpp fuzz/**/*.h bench/**/*.cpp bench/**/*.h)

# candidates FILE HEADER: the files a quote-include of HEADER in FILE can
# mean, one a line: beside FILE, in a library's own folder (which each
# library gives projects that include its headers by bare name) and
# under src/.
candidates() {
    local file=$1 header=$2 folder
    {
        [ -f "${file%/*}/$header" ] && realpath "${file%/*}/$header"
        for folder in "${folders[@]}"; do
            [ -f "src/$folder/$header" ] && realpath "src/$folder/$header"
        done
        [ -f "src/$header" ] && realpath "src/$header"
    } | sort -u
}

# check_quoted FILE:NUMBER HEADER: the include names its folder and means
# one file, under src/.
check_quoted() {
    local where=$1 header=$2 found
    if [[ $header != */* ]]; then
        report "$where: #include \"$header\" does not name its folder"
        return 1
    fi
    found=$(candidates "${where%:*}" "$header")
    if [ "$found" != "$(realpath "src/$header" 2>/dev/null)" ] || [ -z "$found" ]; then
        report "$where: #include \"$header\" does not resolve to exactly one file under src/"
        return 1
    fi
}

# The programs' headers: a quote-include of the folder's own header, or
# one on its folder's list, reaching down the table.
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*(<[^>]*>|"[^"]*"|[^[:space:]]*)'
while IFS=: read -r file number text; do
    [[ $text =~ $include ]] || continue
    header=${BASH_REMATCH[1]}
    folder=${file#src/}
    folder=${folder%%/*}
    if [[ $header == \"*\" ]]; then
        header=${header:1:${#header}-2}
        check_quoted "$file:$number" "$header" || continue
        used=${header%%/*}
        [ "$used" != "$folder" ] || continue
        if [ -n "${row[$folder]+set}" ] && [[ ${uses[$folder]} != *" $used "* ]]; then
            report "$file:$number: #include \"$header\": $folder/ does not use $used/ in $table"
        fi
        header=\"$header\"
    fi
    [ -n "${allowed["$folder $header"]+set}" ] ||
        report "$file:$number: #include $header is not allowed in $folder/"
done < <(grep -nHE "$include" "${files[@]}" </dev/null)

# The tests', fuzz targets' and benchmarks' quote-includes: their own
# helpers by bare name, the programs' headers by their folders.
while IFS=: read -r file number text; do
    [[ $text =~ $include ]] && [[ ${BASH_REMATCH[1]} == \"*\" ]] || continue
    header=${BASH_REMATCH[1]:1:${#BASH_REMATCH[1]}-2}
    [[ $header != */* && ( -f ${file%/*}/$header || -f tests/support/$header ) ]] && continue
    check_quoted "$file:$number" "$header"
done < <(grep -nHE "$include" "${own[@]}" </dev/null)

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
