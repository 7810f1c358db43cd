#!/usr/bin/env bash
# git_diff_test.sh OSTREL WORK_DIR DOC: the recipe for reviewing generated
# files in git, as DOC (doc/make.md) gives it: its indented .gitattributes
# line and its "git config diff.cr-lines.textconv" command, run as written.
# ostrel ends its lines with a lone CR, so git sees a whole array as one
# line; with the recipe a one-byte change in the input shows as one changed
# line (and, with a CRC, the CRC's line). Files written with -le lf need no
# recipe: the same change is one changed line (two with a CRC) in a plain
# git diff, wc -l counts the lines the CR files have, and file(1), where it
# is installed, finds no CR line terminators in them. Exits 77 (skipped)
# without git.
set -u
ostrel=$1
work_dir=$2
doc=$3

source "$(dirname "$0")/testlib.sh"
skip_unless_installed "" git
attributes=$(sed -n 's/^    \(\*\.c diff=cr-lines\)$/\1/p' "$doc")
textconv=$(sed -n 's/^    \(git config diff\.cr-lines\.textconv .*\)$/\1/p' "$doc")
[ "$attributes" = '*.c diff=cr-lines' ] || fail "$doc: no .gitattributes line for the recipe"
[ -n "$textconv" ] || fail "$doc: no git config line for the recipe"
fresh_dir "$work_dir"
cd "$work_dir" || exit 1
git init -q .
git config user.email test@example.invalid
git config user.name test

# 64 KiB of input; the byte at offset 40000 is changed later.
head -c 65536 /dev/urandom > image.bin
generate() {
    "$ostrel" -sn image.bin -tn image.c >/dev/null &&
        "$ostrel" -sn image.bin -tn image_crc.c -ct CRC-32 -ci 0xFFFFFFFF >/dev/null &&
        "$ostrel" -sn image.bin -tn lf.c -le lf >/dev/null &&
        "$ostrel" -sn image.bin -tn lf_crc.c -ct CRC-32 -ci 0xFFFFFFFF -le lf >/dev/null ||
        fail "ostrel failed"
}
generate
git add image.c image_crc.c lf.c lf_crc.c
git commit -q -m "generated"
byte=$(od -A n -t u1 -j 40000 -N 1 image.bin | tr -d ' ')
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of=image.bin bs=1 seek=40000 conv=notrunc status=none
generate

# changed_lines FILE: the removed and added lines of git diff, as "R A".
changed_lines() {
    git diff -U0 -- "$1" | awk '
        /^(---|\+\+\+) / { next }
        /^-/ { removed++ } /^\+/ { added++ }
        END { print removed + 0, added + 0 }'
}
# longest_line FILE: the longest removed or added line of git diff.
longest_line() {
    git diff -U0 -- "$1" | awk '/^[-+]/ && length > n { n = length } END { print n + 0 }'
}

# Without the recipe: the whole file is the one changed line.
[ "$(changed_lines image.c)" = "1 1" ] || fail "without the recipe: $(changed_lines image.c) changed lines"
[ "$(longest_line image.c)" -gt 300000 ] || fail "without the recipe the changed line is short"

# Written with -le lf: one changed line, two with a CRC, and nothing set up.
[ "$(changed_lines lf.c)" = "1 1" ] || fail "with -le lf: $(changed_lines lf.c) changed lines"
[ "$(longest_line lf.c)" -lt 200 ] || fail "with -le lf the changed line is $(longest_line lf.c) long"
[ "$(changed_lines lf_crc.c)" = "2 2" ] ||
    fail "with -le lf and a CRC: $(changed_lines lf_crc.c) changed lines, not the row and the CRC"
# wc -l: none in the CR file, as many as it has CRs in the LF file.
[ "$(wc -l < image.c)" -eq 0 ] || fail "wc -l counts lines in the file of lone CRs"
[ "$(wc -l < lf.c)" -eq "$(tr -cd '\r' < image.c | wc -c)" ] && [ "$(wc -l < lf.c)" -gt 4000 ] ||
    fail "wc -l counts $(wc -l < lf.c) lines with -le lf, not the $(tr -cd '\r' < image.c | wc -c) of the CR file"
if command -v file >/dev/null 2>&1; then
    case $(file image.c) in
        *"with CR line terminators"*) ;;
        *) fail "file does not find the CR file's line terminators: $(file image.c)" ;;
    esac
    case $(file lf.c) in
        *"line terminators"*) fail "file finds other line terminators in the LF file: $(file lf.c)" ;;
    esac
else
    echo "file is not installed: what file(1) says is not checked"
fi

# The recipe, as the document writes it.
echo "$attributes" > .gitattributes
eval "$textconv"

[ "$(changed_lines image.c)" = "1 1" ] || fail "with the recipe: $(changed_lines image.c) changed lines"
[ "$(longest_line image.c)" -lt 200 ] || fail "with the recipe the changed line is $(longest_line image.c) long"
[ "$(changed_lines image_crc.c)" = "2 2" ] ||
    fail "with the recipe and a CRC: $(changed_lines image_crc.c) changed lines, not the row and the CRC"
git diff -U0 -- image.c

cd / && rm -rf "$work_dir"
finish "a one-byte change shows as one changed line"
