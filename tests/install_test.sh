#!/bin/sh
# cmake --install puts the binary in bin and every manual page in share/man/man1.
#     install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1 build=$2 source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/qxedit" || { echo "no bin/qxedit"; exit 1; }
for page in "$build"/man/*.1; do
  name=$(basename "$page")
  cmp -s "$page" "$prefix/share/man/man1/$name" || { echo "no share/man/man1/$name"; exit 1; }
done
test -f "$prefix/share/man/man1/qxedit.1" || { echo "no qxedit.1"; exit 1; }
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
