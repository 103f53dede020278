#!/bin/sh
# What the install puts in place, and that the uninstall takes out only that.
#     install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
files="bin/qxedit bin/qxlevels share/man/man1/qxedit.1 share/man/man1/qxlevels.1"
records=$work/records
run() { sh "$source/packaging/install.sh" "$@" 2>&1; }
install_to() { DESTDIR=$1 PREFIX=$2 run install "$cmake" "$build" "$records" > /dev/null || fail "install to $1$2"; }
uninstall_from() { DESTDIR=$1 PREFIX=$2 run uninstall "$records"; }
# Every file below a directory with its checksum, to see that nothing there changed.
snapshot() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2); }

# cmake --install copies the binaries as built, unstripped (the package's tools strip), and
# the manual pages with their header filled in.
"$cmake" --install "$build" --prefix "$work/plain" > /dev/null
for program in qxedit qxlevels; do
  cmp -s "$build/$program" "$work/plain/bin/$program" || fail "cmake --install changed bin/$program"
  cmp -s "$build/man/$program.1" "$work/plain/share/man/man1/$program.1" || fail "no share/man/man1/$program.1"
done

# A live install, then a staged install to the same prefix and its uninstall: the staged files
# go, the live ones stay byte for byte.
live=$work/live stage=$work/stage
install_to "" "$live"
for file in $files; do [ -f "$live/$file" ] || fail "no $file in the live prefix"; done
before=$(snapshot "$live")
install_to "$stage" "$live"
for file in $files; do [ -f "$stage$live/$file" ] || fail "no $file below DESTDIR"; done
[ "$(snapshot "$live")" = "$before" ] || fail "the staged install changed the live prefix"
uninstall_from "$stage" "$live" > /dev/null
[ -z "$(find "$stage" -type f)" ] || fail "the staged uninstall left: $(find "$stage" -type f)"
[ "$(snapshot "$live")" = "$before" ] || fail "the staged uninstall touched the live prefix"
out=$(uninstall_from "$stage" "$live")
echo "$out" | grep -q "nothing to remove" || fail "a second uninstall says: $out"

# Two prefixes are undone apart; a changed file and one put in place by someone else are left
# and named.
other=$work/other
install_to "" "$other"
echo "a local note" >> "$live/share/man/man1/qxedit.1"
rm "$live/bin/qxlevels" && echo "#!/bin/sh" > "$live/bin/qxlevels"
out=$(uninstall_from "" "$live")
for file in bin/qxedit share/man/man1/qxlevels.1; do
  [ ! -e "$live/$file" ] || fail "uninstall left $file"
done
for file in share/man/man1/qxedit.1 bin/qxlevels; do
  [ -f "$live/$file" ] || fail "uninstall removed the changed $file"
  echo "$out" | grep -q "left $live/$file" || fail "uninstall did not name $file: $out"
done
for file in $files; do [ -f "$other/$file" ] || fail "uninstalling one prefix removed $file of the other"; done
uninstall_from "" "$other" > /dev/null
[ -z "$(find "$other" -type f)" ] || fail "the second prefix's uninstall left: $(find "$other" -type f)"

[ "$failures" -eq 0 ] && echo "install and uninstall: all cases passed"
exit "$failures"
