#!/bin/bash
# program_names_test.sh LIBRARY LIBRARY: the two program libraries define
# no symbol of the same name (weak ones, which the linker merges, aside),
# so that a test, or any program, may link both. Skipped without nm.
command -v nm >/dev/null || { echo "nm not found (Debian: binutils): skipped"; exit 77; }
names() { nm --defined-only -P "$1" | awk '$2 ~ /^[TDRB]$/ { print $1 }' | sort -u; }
both=$(comm -12 <(names "$1") <(names "$2"))
if [ -n "$both" ]; then
  echo "defined in both $1 and $2:"
  echo "$both"
  exit 1
fi
exit 0
