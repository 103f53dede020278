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

# The record of an install lies inside the tree it installed to, not in the clone.
records_left() { [ -d "$records" ] && [ -n "$(ls -A "$records")" ]; }

# A live install, then a staged install to the same prefix and its uninstall: the staged files
# go, the live ones stay byte for byte.
live=$work/live stage=$work/stage
install_to "" "$live"
for file in $files; do [ -f "$live/$file" ] || fail "no $file in the live prefix"; done
[ -f "$live/share/qxedit/install-manifest" ] || fail "no record in the prefix"
records_left && fail "the install kept a record in the clone: $(ls -A "$records")"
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
out=$(uninstall_from "" "$live") && fail "an uninstall that left files ended with 0"
for file in bin/qxedit share/man/man1/qxlevels.1; do
  [ ! -e "$live/$file" ] || fail "uninstall left $file"
done
for file in share/man/man1/qxedit.1 bin/qxlevels; do
  [ -f "$live/$file" ] || fail "uninstall removed the changed $file"
  echo "$out" | grep -q "left $live/$file" || fail "uninstall did not name $file: $out"
done
for file in $files; do [ -f "$other/$file" ] || fail "uninstalling one prefix removed $file of the other"; done
# From another clone, whose records directory knows nothing of it.
records=$work/another-clone uninstall_from "" "$other" > /dev/null || fail "an uninstall that took out everything failed"
# The prefix and the directories below it were made by the install: they go too. Those that
# still hold a file stay.
[ ! -e "$other" ] || fail "the second prefix's uninstall left: $(find "$other")"
[ -d "$live/share/man/man1" ] && [ -d "$live/bin" ] || fail "a directory holding a file left was removed"

# A line of a tampered manifest that is not a normalised path below PREFIX is refused and named,
# even with the checksum of the file it names; nothing outside the prefix goes.
tampered=$work/tampered
install_to "" "$tampered"
echo "not the install's" > "$work/outside"
sum=$(sha256sum < "$work/outside" | cut -d' ' -f1)
manifest=$tampered/share/qxedit/install-manifest
bad_lines="$sum  $tampered/../outside
$sum  $work/outside
$sum  $tampered/bin/../../outside
$sum  $tampered//bin/qxedit
$sum  $tampered/bin/qxedit/
directory  $tampered/..
$sum $tampered/bin/qxlevels
$(sha256sum < "$tampered/bin/qxlevels" | cut -d' ' -f1) x  $tampered/bin/qxlevels
not a line at all"
printf '%s\n' "$bad_lines" >> "$manifest"
out=$(uninstall_from "" "$tampered") && fail "an uninstall that refused lines ended with 0"
[ -f "$work/outside" ] || fail "a tampered manifest removed a file outside the prefix"
[ -d "$work" ] || fail "a tampered manifest removed the directory above the prefix"
while IFS= read -r line; do
  echo "$out" | grep -qF "refused the manifest line '$line'" || fail "the line '$line' was not refused: $out"
done <<LINES
$bad_lines
LINES
[ ! -e "$tampered" ] || fail "the good lines of a tampered manifest were not undone: $(find "$tampered")"

# Planted links. Below DESTDIR, usr/bin a link to another install's bin: the uninstall follows
# it into nothing, names it and leaves that install whole.
victim=$work/victim
install_to "" "$victim"
victims=$(snapshot "$victim")
planted=$work/planted
install_to "$planted" /usr
rm -r "${planted:?}/usr/bin" && ln -s "$victim/bin" "$planted/usr/bin"
out=$(uninstall_from "$planted" /usr) && fail "an uninstall that met a link ended with 0"
echo "$out" | grep -qF "$planted/usr/bin on the way is a symbolic link" || fail "the planted link was not named: $out"
[ "$(snapshot "$victim")" = "$victims" ] || fail "the uninstall went through a directory link into another install"

# The install neither: a link at a file's own name is replaced by the file, not written through,
# and a directory link on the way stops that file, named.
rm -rf "$planted" && mkdir -p "$planted/usr/bin" "$planted/usr/share"
ln -s "$victim/bin/qxedit" "$planted/usr/bin/qxedit"
ln -s "$victim/share" "$planted/usr/share/man"
out=$(DESTDIR=$planted PREFIX=/usr run install "$cmake" "$build" "$records") && fail "an install that met a link ended with 0"
[ "$(snapshot "$victim")" = "$victims" ] || fail "the install wrote through a planted link"
[ -f "$planted/usr/bin/qxedit" ] && [ ! -L "$planted/usr/bin/qxedit" ] || fail "the link at bin/qxedit was not replaced"
echo "$out" | grep -qF "not installed $planted/usr/share/man/man1/qxedit.1: $planted/usr/share/man is a symbolic link" \
  || fail "the directory link was not named: $out"
[ -z "$(find "$planted" -name '.qxedit-*')" ] || fail "the install left a temporary file"

# PREFIX=/ below a DESTDIR not yet made: every file in place, and the uninstall leaves DESTDIR empty.
root=$work/fresh-root
out=$(DESTDIR=$root PREFIX=/ run install "$cmake" "$build" "$records") || fail "the install with PREFIX=/ failed: $out"
for file in $files; do [ -f "$root/$file" ] || fail "PREFIX=/: no $file"; done
uninstall_from "$root" / > /dev/null || fail "the uninstall with PREFIX=/ failed"
[ -z "$(find "$root" -mindepth 1)" ] || fail "the uninstall with PREFIX=/ left: $(find "$root" -mindepth 1)"

# An install recorded in the clone, as earlier releases kept it, is still undone.
old=$work/old-release
install_to "" "$old"
mkdir -p "$records" && mv "$old/share/qxedit/install-manifest" "$records/@$(echo "$old" | sed 's|/|%2F|g')"
uninstall_from "" "$old" > /dev/null || fail "the uninstall of a record in the clone failed"
[ ! -e "$old" ] || fail "the uninstall of a record in the clone left: $(find "$old")"
records_left && fail "the uninstall left the clone's record: $(ls -A "$records")"

# A prefix that cannot be written, for real: another user's directory where this test runs as a
# user, a read-only file system where it runs as root. One line names the prefix and the way out,
# and nothing is left, no record either.
locked=$work/locked
mkdir "$locked"
if [ "$(id -u)" -ne 0 ]; then
  chmod 555 "$locked"
  locked_install() { DESTDIR= PREFIX=$locked/usr run install "$cmake" "$build" "$records"; }
elif unshare -m true 2> /dev/null; then
  # In a mount namespace of its own, so that the mount goes with the process.
  locked_install() {
    unshare -m sh -c 'mount -t tmpfs -o ro,size=64k tmpfs "$1" || exit 99; shift; exec "$@" 2>&1' sh "$locked" \
      env DESTDIR= PREFIX="$locked/usr" sh "$source/packaging/install.sh" install "$cmake" "$build" "$records"
  }
else
  locked_install() { echo "skipped"; return 99; }
fi
out=$(locked_install)
case $? in
  99) echo "note: a prefix that cannot be written not tried (no read-only mount may be made here)" ;;
  0) fail "an install into a prefix that cannot be written ended with 0: $out" ;;
  *) [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line for a prefix that cannot be written: $out"
     echo "$out" | grep -qF "cannot install into $locked/usr: " || fail "the prefix was not named: $out"
     echo "$out" | grep -qF "make install PREFIX=~/.local" || fail "no word of PREFIX=~/.local: $out" ;;
esac
[ -z "$(find "$locked" -mindepth 1)" ] || fail "an install that could not write left: $(find "$locked" -mindepth 1)"
records_left && fail "an install that could not write kept a record: $(ls -A "$records")"
chmod 755 "$locked"

# An uninstall by a user who may not remove the files (root installed them): each file is named
# and stays, the record too, and the uninstall ends with 1.
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2> /dev/null; then
  owned=$work/owned
  install_to "" "$owned"
  chmod 755 "$work"
  out=$(PREFIX=$owned setpriv --reuid=65534 --regid=65534 --clear-groups \
        sh "$source/packaging/install.sh" uninstall "$records" 2>&1) && fail "an uninstall that removed nothing ended with 0"
  chmod 700 "$work"
  for file in $files share/qxedit/install-manifest; do
    [ -f "$owned/$file" ] || fail "an uninstall without the right removed $file"
    echo "$out" | grep -qF "left $owned/$file: it cannot be removed" || fail "$file was not named: $out"
  done
else
  echo "note: an uninstall by another user not tried (needs root and setpriv)"
fi

# After an install to a prefix whose bin is not on PATH, the user is told how to put it there.
out=$(PATH=/usr/bin:/bin DESTDIR='' PREFIX=$work/path run install "$cmake" "$build" "$records")
echo "$out" | grep -qF "export PATH=\"$work/path/bin:\$PATH\"" || fail "no word of PATH: $out"
out=$(PATH=$work/path/bin:/usr/bin:/bin DESTDIR='' PREFIX=$work/path run install "$cmake" "$build" "$records")
echo "$out" | grep -q "PATH" && fail "a word of PATH though its bin is on it: $out"

[ "$failures" -eq 0 ] && echo "install and uninstall: all cases passed"
exit "$failures"
