#!/bin/sh
# The driver, qxlevels, qxlink and the page read a level set only through the one reader in src/files
# (files/level_set_reader.h): none of their files includes a reader below it, not even through
# another header. The compiler follows the includes.
# usage: one_reader_test.sh CXX SOURCE_DIR
set -eu
compiler=$1
src=$2
status=0
for file in "$src"/driver/*.cpp "$src"/driver/*.h "$src"/qxlevels/*.cpp "$src"/qxlevels/*.h "$src"/web/*.cpp "$src"/web/*.h \
    "$src"/link/*.cpp "$src"/link/*.h; do
  # -MG: the page's own system headers (emscripten.h) need not be installed here.
  included=$("$compiler" -std=c++20 -x c++ -MM -MG -I "$src" "$file" | tr ' \\' '\n\n')
  for reader in files/level_file.h files/source_reader.h files/ti85_reader.h; do
    if printf '%s\n' "$included" | grep -q "/$reader\$"; then
      echo "${file#"$src"/} includes $reader: read level sets through files/level_set_reader.h" >&2
      status=1
    fi
  done
done
exit $status
