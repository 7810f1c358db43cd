#!/usr/bin/env bash
# structure_selfcheck.sh SOURCE_DIR WORK_DIR: structure_test.sh passes on a
# copy of the programs' folders (src/) and the architecture table, and on
# a copy with one fault planted it
# fails with exactly the expected lines (the cases at the end). Exits 77
# (skipped), saying why, where universal-ctags is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/testlib.sh"
src=$(cd "$1" && pwd)
mkdir -p "$2" && work=$(cd "$2" && pwd)
copy=$work/tree

if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    echo "universal-ctags is not installed (Debian: universal-ctags): test skipped"
    exit 77
fi

mapfile -t folders < <(product_folders "$src")
# The files the faults go into: a source file outside platform/, its
# folder, and another folder.
for folder in "${folders[@]}"; do
    [ "$folder" != platform ] || continue
    file=$(cd "$src" && ls src/"$folder"/*.cpp 2>/dev/null | head -n 1)
    [ -z "$file" ] || break
done
other=${folders[0]}
[ "$other" != "$folder" ] || other=${folders[1]}
end=$(($(wc -l <"$src/$file") + 1))
table=doc/architecture.md

# statements N: N lines of a function's body.
statements() {
    local i
    for ((i = 0; i < $1; i++)); do
        echo "    nValue += 1;"
    done
}

# function_text NAME LINES OPENING: a function of LINES lines, its opening
# brace on the signature line (OPENING "same") or on a line of its own.
function_text() {
    if [ "$3" = same ]; then
        echo "int $1(int nValue) {"
        statements $(($2 - 3))
    else
        printf 'int %s(int nValue)\n{\n' "$1"
        statements $(($2 - 4))
    fi
    printf '    return nValue;\n}\n'
}

# Plants, each run in the fresh copy.
prepend() { sed -i "1i $2" "$1"; }
append() { printf '%s\n' "$2" >>"$1"; }
new_file() { mkdir -p "$(dirname "$1")" && printf '%s\n' "$2" >"$1"; }
keep() { :; }
other_header() { new_file "src/$other/planted.h" "/* planted */" && prepend "$file" "#include \"$other/planted.h\""; }
new_folder() { new_file src/planted/planted.cpp "int nPlanted;" && append src/CMakeLists.txt "add_subdirectory(planted)"; }
# An include that means a file beside the including one and one under src/.
two_files() {
    new_file "src/$folder/planted/planted.h" "/* planted */" && new_file src/planted/planted.h "/* planted */" &&
        prepend "$file" '#include "planted/planted.h"'
}
# A row of the table that uses the folder above it.
table_up() { sed -i "s#^| \`$other/\` | #| \`$other/\` | \`$folder/\`, #" "$table"; }
# A ctags on the copy's PATH that is not universal-ctags.
other_ctags() { new_file .bin/ctags $'#!/bin/sh\necho "Exuberant Ctags 5.8"' && chmod +x .bin/ctags; }
os_header() { prepend "$file" "#include <dirent.h>"; }
os_header_without_ctags() { other_ctags && os_header; }

# run_case NAME STATUS EXPECTED PLANT ARGS...: structure_test.sh on a fresh
# copy after PLANT ARGS exits with STATUS and prints EXPECTED, no more.
run_case() {
    local name=$1 want_status=$2 want=$3 out status=0
    shift 3
    fresh_dir "$copy"
    mkdir -p "$copy/src" "$copy/doc"
    cp "$src/src/CMakeLists.txt" "$copy/src/"
    (cd "$src/src" && cp -r "${folders[@]}" "$copy/src/")
    cp "$src/$table" "$copy/$table"
    (cd "$copy" && "$@")
    out=$(PATH=$copy/.bin:$PATH bash "$here/structure_test.sh" "$copy" "$here/structure_rules.txt" 2>&1) ||
        status=$?
    if [ "$status" -ne "$want_status" ] || [ "$out" != "$want" ]; then
        fail "$name: status $status, printed:"$'\n'"$out"$'\n'"expected status $want_status and:"$'\n'"$want"
    fi
}

long61=$(function_text PlantedLong 61 same)
at60=$(function_text PlantedAtLimit 60 same)
one_liners=$'int PlantedOne(int n) { return n; }\nint PlantedTwo(int n) { return n + 1; }'
in_namespace="namespace planted
{
$(function_text PlantedInNamespace 61 own)
}"
by_reference="template <typename Item, int nItems>
Item *PlantedFirst(Item (&items)[nItems], int nValue)
{
$(statements 57)
    return &items[nValue];
}"
limit="(at most 60)"

run_case "the copy as it is" 0 "" keep
run_case "an operating-system header outside platform/" 1 \
    "$file:1: #include <dirent.h> is not allowed in $folder/" os_header
run_case "another folder's header" 1 \
    "$file:1: #include \"$other/planted.h\" is not allowed in $folder/" \
    other_header
run_case "an include without its folder" 1 \
    "$file:1: #include \"planted.h\" does not name its folder" \
    prepend "$file" '#include "planted.h"'
run_case "an include that means two files" 1 \
    "$file:1: #include \"planted/planted.h\" does not resolve to exactly one file under src/" two_files
run_case "an include of a folder the table does not give" 1 \
    "$file:1: #include \"console/console.h\": $folder/ does not use console/ in $table"$'\n'"$file:1: #include \"console/console.h\" is not allowed in $folder/" \
    prepend "$file" '#include "console/console.h"'
run_case "a table row using the folder above it (a circle)" 1 \
    "$table: $other/ uses $folder/, which has no row below it" table_up
run_case "a test's bare include of the programs' header" 1 \
    "tests/planted_test.cpp:1: #include \"crc.h\" does not name its folder" \
    new_file tests/planted_test.cpp '#include "crc.h"'
run_case "a 61-line function opening on its signature line" 1 \
    "$file:$end: PlantedLong is 61 lines long $limit" append "$file" "$long61"
run_case "a 60-line function" 0 "" append "$file" "$at60"
run_case "one-line functions before a 61-line one" 1 \
    "$file:$((end + 2)): PlantedLong is 61 lines long $limit" \
    append "$file" "$one_liners"$'\n'"$long61"
run_case "a 61-line function in a namespace, in a header" 1 \
    "$(dirname "$file")/planted.h:3: planted::PlantedInNamespace is 61 lines long $limit" \
    new_file "$(dirname "$file")/planted.h" "$in_namespace"
run_case "a 61-line function that ctags does not read" 1 \
    "$file:$((end + 1)): PlantedFirst is 61 lines long (at most 60; measured by its braces: ctags does not read it)" \
    append "$file" "$by_reference"
run_case "a folder without its lines in the rules or its row in the table" 1 \
    "planted/ has no line in structure_rules.txt"$'\n'"planted/ has no row in $table" new_folder
run_case "rules for a folder the build does not add" 1 \
    "structure_rules.txt names $other/, which src/CMakeLists.txt does not add" \
    sed -i "/add_subdirectory($other)/d" src/CMakeLists.txt
run_case "no universal-ctags" 77 \
    "universal-ctags is not installed (Debian: universal-ctags): function lengths not checked, test skipped" \
    other_ctags
run_case "no universal-ctags, an operating-system header outside platform/" 1 \
    "$file:1: #include <dirent.h> is not allowed in $folder/" \
    os_header_without_ctags

finish "the house-rules test fails on each planted fault and passes without"
