#!/bin/bash
# structure_test.sh SOURCE_DIR: the layout rules of the tools' own code.
# - Operating-system headers only in platform/: every other folder of the
#   programs is ISO C++ and reaches the system through platform.h.
# - No function of the programs longer than 60 lines (from the first line
#   of its signature to its closing brace; a body opens and closes with a
#   brace in the first column, as everywhere in these folders).
src=$1
status=0

os_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|signal\.h|csignal|sys/[^>]*|windows\.h|io\.h|direct\.h|linux/[^>]*)>'
for folder in compiler crc console gentext cmdline output run converter tablemaker; do
  if grep -nE "$os_headers" "$src/$folder"/*.cpp "$src/$folder"/*.h 2>/dev/null; then
    echo "operating-system header outside platform/ (above)"
    status=1
  fi
done

long=$(awk -v limit=60 '
  FNR == 1 { sig = 0; start = 0 }
  start == 0 && /^[A-Za-z_].*\(/ && !/;[[:space:]]*$/ && sig == 0 { sig = FNR }
  start == 0 && /;[[:space:]]*$/ { sig = 0 }
  start == 0 && /^\{/ { start = sig; sig = 0; next }
  start != 0 && /^\}/ {
    if (FNR - start + 1 > limit) print FILENAME ":" start ": " FNR - start + 1 " lines"
    start = 0
  }' "$src"/{crc,console,gentext,cmdline,output,run,platform,converter,tablemaker}/*.cpp)
if [ -n "$long" ]; then
  echo "functions over 60 lines:"
  echo "$long"
  status=1
fi
exit $status
