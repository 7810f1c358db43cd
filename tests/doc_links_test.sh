#!/usr/bin/env bash
# doc_links_test.sh SOURCE_DIR: every relative link [text](path) of
# README.md and doc/*.md leads to a file or folder of the tree (a #part
# after the path is not checked; links with a scheme, such as https:, and
# links within the page are left alone). Lines of code (fenced, or
# indented by four blanks or a tab) hold no links. A tree without doc/*.md
# fails: the README points there.
set -u
source "$(dirname "$0")/testlib.sh"
cd "$1" || exit 1

# links FILE: "LINE PATH" for each link outside code.
links() {
    awk '
        /^```/ { code = !code; next }
        code || /^(    |\t)/ { next }
        {
            line = $0
            while (match(line, /\]\([^)]*\)/)) {
                print FNR, substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

shopt -s nullglob
docs=(doc/*.md)
[ "${#docs[@]}" -gt 0 ] || fail "no doc/*.md in the tree"
checked=0
for file in README.md "${docs[@]}"; do
    while read -r line target; do
        case $target in
        *:* | '#'*) continue ;;
        esac
        path=${target%%#*}
        [ -e "$(dirname "$file")/$path" ] || fail "$file:$line: $target leads nowhere"
        checked=$((checked + 1))
    done < <(links "$file")
done
[ "$checked" -gt 0 ] || fail "no relative links found"
finish "$checked relative links lead to files of the tree"
