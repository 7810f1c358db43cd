#!/usr/bin/env bash
# man_test.sh MAN_DIR OSTREL PELLIK: the manual pages render without
# warnings and document every key the tools' own help pages list, the keys'
# defaults, every catalogued CRC model, the exit statuses and the CRC
# workflow. Exits 77 (skipped) where groff is not installed.
set -u
man_dir=$1
ostrel=$2
pellik=$3

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (the manual pages are not checked)" groff

# Plain text of a page, without bold and underline overstrikes, on lines
# long enough that no word is broken.
render() {
    groff -man -Tascii -rLL=1000n -P-c -P-b -P-u -P-o "$1" 2>/dev/null
}

# The paragraph of one option: from its item line to the next item.
option_text() {
    awk -v key="$2" '
        $1 == key && /^       -/ { on = 1; print; next }
        on && (/^       [^ ]/ || /^[A-Z]/) { exit }
        on { print }' <<<"$1"
}

check_page() {
    local page=$1 tool=$2
    shift 2
    local file="$man_dir/$page.1"
    local warnings text key

    warnings=$(groff -ww -man -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: groff warns: $warnings"
    if command -v man >/dev/null 2>&1; then
        warnings=$(LC_ALL=C MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: man -l warns: $warnings"
    fi
    if command -v lexgrog >/dev/null 2>&1; then
        lexgrog "$file" >/dev/null || fail "$page.1: the NAME section cannot be read by lexgrog"
    fi

    text=$(render "$file")
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "CRC MODELS" "OUTPUT FORMAT" \
        "EXIT STATUS" EXAMPLES; do
        grep -qx "$section" <<<"$text" || fail "$page.1: no $section section"
    done

    # Every key of the tool's general help page is an option item.
    for key in $("$tool" -h page | tr -d '\r' | grep -oE '^-[a-z]+'); do
        [ -n "$(option_text "$text" "$key")" ] || fail "$page.1: key $key is not described"
    done

    # key=default pairs, as the tool's own help page states them.
    local pair
    for pair in "$@"; do
        key=${pair%%=*}
        option_text "$text" "$key" | tr -s ' \n' '  ' | grep -qF "Default: ${pair#*=}" ||
            fail "$page.1: $key does not state its default ${pair#*=}"
    done

    local status
    for status in 0 1 255; do
        sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' <<<"$text" | grep -qE "^       $status +[A-Z]" ||
            fail "$page.1: exit status $status is not listed"
    done

    grep -qF -- "-ct CRC-32 -ci 0xFFFFFFFF" <<<"$text" ||
        fail "$page.1: no example of the CRC-32 workflow with ostrel"
    grep -qF -- "pellik -ct CRC-32" <<<"$text" ||
        fail "$page.1: no example of the CRC-32 workflow with pellik"
    grep -qF -- "$page -h crc" <<<"$text" || fail "$page.1: does not point to '$page -h crc'"
}

check_page ostrel "$ostrel" -an=g_chData -ir=16 -as=0 -fv=0 -ci=0 -af=list -co=low -cp=none -cb=0 \
    "-ce=the end of the data area" -lp=none
check_page pellik "$pellik" -un=crc.c -an=g_CRC_Table -fn=CRC_Make -ir=8

# Every model of the catalogue, by the name -ct takes.
ostrel_text=$(render "$man_dir/ostrel.1")
models=$("$ostrel" -h crc | tr -d '\r' | sed -n 's/^N: \([^ \t]*\).*/\1/p')
[ "$(wc -w <<<"$models")" -eq 45 ] || fail "ostrel -h crc did not list 45 models"
for model in $models; do
    grep -qE -- "(^|[ :])$model([,.]|$)" <<<"$ostrel_text" || fail "ostrel.1: model $model is not listed"
done

# The converter's layout refusals, as it prints them, and the header's
# macros of the fixed places.
for text in "CRC position is outside the array!" "Length position is outside the array!" \
    "The CRC and the length overlap!" "Check range is outside the data!" \
    "The CRC lies across an end of the check range!"; do
    grep -qF -- "-Program error: $text" <<<"$ostrel_text" || fail "ostrel.1: the refusal '$text' is not described"
done
for macro in CRC_OFFSET CHECK_BEGIN CHECK_END LENGTH_OFFSET CRC_CATALOGUE; do
    grep -qF -- "P_$macro" <<<"$ostrel_text" || fail "ostrel.1: the header macro P_$macro is not described"
done

finish "manual pages: all checks passed"
