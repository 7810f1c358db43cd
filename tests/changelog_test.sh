#!/usr/bin/env bash
# changelog_test.sh BUILD_DIR SOURCE_DIR: the .deb's changelog made from
# CHANGELOG.md by cmake/OstrelDebian.cmake, run with the build's cpack
# settings on a scratch staging tree. Of the real CHANGELOG.md: for each
# version heading, in order, Debian's first line of the version and a last
# line whose date is the heading's (worked out here by date(1)); every
# change an item of lines of at most 80 columns, with the change's words;
# dpkg-parsechangelog, where it is there, reads it without a warning.
# CHANGELOG.md copies the rules refuse (a heading without a date among
# them) stop the step with a message naming the line, and cpack itself
# fails on one, making no .deb.
set -u
build=$1
source_dir=$2

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (the changelog is not checked)" cpack gzip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# convert SOURCE: runs the changelog step as cpack runs it for the .deb,
# with the sources' LICENSE and CHANGELOG.md taken from SOURCE, into a
# fresh staging tree; its console goes to $work/convert.log.
stage=$work/stage
changelog=$stage/usr/share/doc/ostrel/changelog.gz
cat >"$work/convert.cmake" <<EOF
include("$build/CPackConfig.cmake")
set(CPACK_GENERATOR DEB)
set(CPACK_TEMPORARY_INSTALL_DIRECTORY "$stage")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OSTREL_SOURCE_DIR "\${SOURCE}")
include("$source_dir/cmake/OstrelDebian.cmake")
EOF
convert() {
    fresh_dir "$stage"
    cmake -DSOURCE="$1" -P "$work/convert.cmake" >"$work/convert.log" 2>&1
}

# The real CHANGELOG.md.
markdown=$source_dir/CHANGELOG.md
contact=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
if ! convert "$source_dir" || [ ! -f "$changelog" ]; then
    cat "$work/convert.log"
    fail "CHANGELOG.md was not converted"
    finish
fi
gzip -dc "$changelog" >"$work/changelog"
expected=$work/expected
: >"$expected"
while IFS= read -r heading; do
    if [[ $heading =~ ^'## '([^ ]+)' ('([0-9-]+)' '([0-9:]+)' UTC)'$ ]]; then
        printf 'ostrel (%s) unstable; urgency=medium\n' "${BASH_REMATCH[1]}" >>"$expected"
        printf ' -- %s  %s\n' "$contact" \
            "$(date -u -d "${BASH_REMATCH[2]} ${BASH_REMATCH[3]}" '+%a, %d %b %Y %H:%M:%S +0000')" >>"$expected"
    else
        fail "CHANGELOG.md's heading has no date in the form this test reads: $heading"
    fi
done < <(grep '^## ' "$markdown")
[ -s "$expected" ] || fail "CHANGELOG.md has no version heading"
grep -E '^(ostrel \(| -- )' "$work/changelog" | diff "$expected" - ||
    fail "the changelog's first and last lines of each version differ from CHANGELOG.md's headings (- expected, + made)"
# Nothing but those lines, blanks and items; the items' lines short enough.
grep -vE '^(ostrel \(| -- |  \* |    [^ ]|$)' "$work/changelog" | sed 's/^/stray line: /' | grep . &&
    fail "the changelog holds lines of no Debian form"
grep -E '^ {2}[* ] ' "$work/changelog" | awk 'length > 80 { print "too long: " $0; n++ } END { exit n > 0 }' ||
    fail "the changelog holds item lines of more than 80 columns"
# words FILE: the changes' words, one a line, from CHANGELOG.md's "- "
# entries and their continuations (backticks dropped) or from the
# changelog's items.
md_words() {
    sed -n '/^## /,$p' "$1" | grep -E '^(- |  )' | sed -E 's/^(- |  )//; s/`//g' | tr -s ' ' '\n' | grep .
}
deb_words() {
    grep -E '^ {2}[* ] ' "$1" | sed -E 's/^(  \* |    )//' | tr -s ' ' '\n' | grep .
}
diff <(md_words "$markdown") <(deb_words "$work/changelog") >"$work/words.diff" ||
    { head -n 20 "$work/words.diff"; fail "the changelog's items do not hold CHANGELOG.md's changes word for word"; }
[ "$(grep -c '^- ' "$markdown")" = "$(grep -c '^  \* ' "$work/changelog")" ] ||
    fail "the changelog does not hold one item for each change of CHANGELOG.md"
# Debian's own reader takes every entry without a warning.
if command -v dpkg-parsechangelog >/dev/null; then
    dpkg-parsechangelog -l "$work/changelog" --all >/dev/null 2>"$work/parse.log" && [ ! -s "$work/parse.log" ] ||
        { cat "$work/parse.log"; fail "dpkg-parsechangelog does not read the changelog cleanly"; }
else
    echo "dpkg-parsechangelog is not installed (Debian: dpkg-dev): the changelog is not read by it"
fi

# Copies the rules refuse: NAME, the sed script that spoils CHANGELOG.md,
# the message expected (LINE and NEXT stand for the first heading's line and
# the one after it).
first=$(grep -n -m 1 '^## ' "$markdown" | cut -d: -f1)
cases=(
    "heading without a date|${first}i ## 9.9\n\n- A change.\n|CHANGELOG.md:LINE: a version heading reads \"## VERSION (YYYY-MM-DD HH:MM UTC)\""
    "date the calendar lacks|${first}i ## 9.9 (2027-02-29 10:00 UTC)\n\n- A change.\n|CHANGELOG.md:LINE: no such date and time"
    "paragraph below a heading|${first}a A paragraph.|CHANGELOG.md:NEXT: below a version heading a \"- \" line begins a change"
    "version without a change|${first}i ## 9.9 (2027-01-01 10:00 UTC)\n|CHANGELOG.md:LINE: a version without a change"
)
spoiled=$work/spoiled
mkdir -p "$spoiled/packaging"
cp "$source_dir/LICENSE" "$spoiled/"
cp "$source_dir/packaging/copyright.in" "$spoiled/packaging/"
for row in "${cases[@]}"; do
    IFS='|' read -r name script message <<<"$row"
    message=${message//LINE/$first}
    message=${message//NEXT/$((first + 1))}
    sed -e "$script" "$markdown" >"$spoiled/CHANGELOG.md"
    if convert "$spoiled"; then
        fail "$name: the changelog step succeeded"
    elif ! tr -s ' \n' ' ' <"$work/convert.log" | grep -qF "$message"; then
        cat "$work/convert.log"
        fail "$name: the step's message lacks: $message"
    fi
    [ -e "$changelog" ] && fail "$name: a changelog.gz was made"
done

# cpack itself fails on a heading without a date.
sed -e "${first}i ## 9.9\n\n- A change.\n" "$markdown" >"$spoiled/CHANGELOG.md"
if cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" \
        -D CPACK_OSTREL_SOURCE_DIR="$spoiled" >"$work/cpack.log" 2>&1; then
    fail "cpack made a .deb from a CHANGELOG.md with a heading without a date"
fi
tr -s ' \n' ' ' <"$work/cpack.log" | grep -qF "CHANGELOG.md:$first: a version heading reads" ||
    { cat "$work/cpack.log"; fail "cpack's console does not say which heading it could not read"; }
compgen -G "$work/out/*.deb" >/dev/null && fail "cpack left a .deb"

finish "changelog: $(grep -c '^ostrel (' "$work/changelog") versions, $(grep -c '^  \* ' "$work/changelog") items"
