#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR: cpack makes the Linux packages of
# the build; each holds the programs, the manual pages, the CMake package,
# the README, CHANGELOG.md and every doc/*.md of the sources (in
# share/doc/ostrel/doc), the .tar.gz the pages as they are and the license,
# the .deb the pages compressed, Debian's copyright file and a changelog
# of the package's version; both programs run from the .deb unpacked into
# a scratch root (dpkg -x). Sources without doc/*.md fail the test. Exits
# 77 (skipped) where cpack or dpkg-deb is missing.
set -u
build=$1
source_dir=$2
samples=$source_dir/samples

source "$(dirname "$0")/testlib.sh"
skip_unless_installed " (the packages are not checked)" cpack dpkg-deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G "TGZ;DEB" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
tgz=$(ls "$work"/out/*.tar.gz 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
[ -n "$tgz" ] || { echo "FAIL: no .tar.gz made"; exit 1; }

# check_listing WHAT LISTING ENTRY...: the package's listing holds each
# entry, besides the programs and the CMake package.
check_listing() {
    local what=$1 listing=$2
    shift 2
    for entry in bin/ostrel bin/pellik cmake/ostrel/ostrelConfig.cmake \
                 cmake/ostrel/ostrelConfigVersion.cmake cmake/ostrel/OstrelFunctions.cmake \
                 cmake/ostrel/OstrelCatalogue.cmake "$@"; do
        grep -q "/$entry\$" <<<"$listing" || fail "$what lacks $entry"
    done
}
docs=(share/doc/ostrel/README.md share/doc/ostrel/CHANGELOG.md)
check_listing "$(basename "$tgz")" "$(tar tzf "$tgz")" share/man/man1/ostrel.1 \
    share/man/man1/pellik.1 share/doc/ostrel/LICENSE "${docs[@]}"
deb_listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
check_listing "$(basename "$deb")" "$deb_listing" share/man/man1/ostrel.1.gz \
    share/man/man1/pellik.1.gz share/doc/ostrel/copyright share/doc/ostrel/changelog.gz "${docs[@]}"
grep -qE '\.1$|/LICENSE$' <<<"$deb_listing" && fail "the .deb holds an uncompressed page or LICENSE"
[ "$(dpkg-deb -f "$deb" Package)" = ostrel ] || fail "the .deb is not named ostrel"

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
ostrel=$(find "$root" -path '*/bin/ostrel' -type f | head -n 1)
pellik=$(find "$root" -path '*/bin/pellik' -type f | head -n 1)
[ -x "$ostrel" ] && [ -x "$pellik" ] || { echo "FAIL: programs missing from the unpacked .deb"; exit 1; }

# The .deb's documents: the pages are the sources compressed; the copyright
# file holds the license; the changelog's newest entry is the package's
# version.
doc=$root/usr/share/doc/ostrel
for page in ostrel pellik; do
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/man/$page.1" ||
        fail "the .deb's $page.1.gz is not man/$page.1"
done
while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qF " $line" "$doc/copyright" || fail "the copyright file lacks the license line: $line"
done <"$source_dir/LICENSE"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's machine-readable form"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -qF "ostrel ($version) " ||
    fail "the changelog does not begin with version $version"
gzip -dc "$doc/changelog.gz" | grep -m 1 '^ -- ' | grep -qF " -- $(dpkg-deb -f "$deb" Maintainer)  " ||
    fail "the changelog's newest entry is not signed by the package's maintainer"

# Both packages' documents, as in the sources.
project_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
tar_root=$work/tar
mkdir -p "$tar_root"
tar xzf "$tgz" -C "$tar_root"
tar_doc=$(dirname "$(find "$tar_root" -path '*/share/doc/ostrel/README.md' | head -n 1)")
check_documents "$(basename "$tgz")" "$tar_doc" "$source_dir" "$project_version"
check_documents "$(basename "$deb")" "$doc" "$source_dir" "$project_version"

open_line='/*******************************************************************************'
run() {
    local what=$1 file=$2 pattern=$3
    shift 3
    local out status
    out=$( (cd "$work" && "$@") 2>&1)
    status=$?
    [ $status -eq 0 ] || fail "$what exited with $status: $out"
    grep -q $'^Complete!\r$' <<<"$out" || fail "$what did not say Complete!"
    [ "$(head -c ${#open_line} "$file" 2>/dev/null)" = "$open_line" ] || fail "$what: $file does not open with a comment"
    grep -qF "$pattern" "$file" || fail "$what: $file lacks $pattern"
}
cp "$samples/fw.bin" "$work/fw.bin"
run "packaged ostrel" "$work/fw.bin.c" "unsigned char g_chData[" \
    "$ostrel" -sn fw.bin -ct CRC-16/MODBUS -ci 0xFFFF
run "packaged pellik" "$work/crc.c" "g_CRC_Table[256]" "$pellik" -ct CRC-32

finish "packages checked: $(basename "$tgz") $(stat -c %s "$tgz") bytes, $(basename "$deb") $(stat -c %s "$deb") bytes"
