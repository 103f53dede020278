#!/bin/sh
# Builds the Debian source and binary packages as a distribution would, from the release
# tarball: qxedit-VERSION.tar.gz becomes qxedit_VERSION.orig.tar.gz, the packages are built from
# it, unpacked in a directory of their own (dpkg-buildpackage -us -uc, the tests included unless
# DEB_BUILD_OPTIONS=nocheck), and lintian judges them, pedantic tags shown, errors and warnings
# failing the run.
#     packaging/build-package.sh [OUT_DIR]   (default: a new directory in /tmp, named at the end)
# The tarball is, in a git checkout, make dist's of the last commit (uncommitted changes are not
# in the package); in an unpacked release, the release's tarball where it was unpacked from
# (qxedit-VERSION.tar.gz beside the unpacked directory), or else the unpacked files themselves,
# packed again without what a build has added. No git is needed then.
set -eu
say() { echo "build-package: $*" >&2; }
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" > /dev/null || { say "needs $tool (apt install devscripts lintian debhelper fakeroot)"; exit 69; }
done
source=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$(mktemp -d /tmp/qxedit-package.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(sed -n 's/^project(qxedit VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
name=qxedit-$version
orig=$out/qxedit_$version.orig.tar.gz

if command -v git > /dev/null && git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  (cd "$source" && MAKEFLAGS= make --no-print-directory dist > /dev/null)
  mv "$source/$name.tar.gz" "$orig"
elif [ -f "$source/../$name.tar.gz" ]; then
  say "from the release tarball $(cd "$source/.." && pwd)/$name.tar.gz"
  cp "$source/../$name.tar.gz" "$orig"
else
  say "no git checkout and no $name.tar.gz beside $source: packing its files as they are"
  # What a build, a test or a package build leaves in the tree stays out, as .gitignore has it.
  tar -C "$source" --sort=name --owner=0 --group=0 --numeric-owner \
      --exclude=./build --exclude='./build-*' --exclude=./release --exclude='./obj-*' \
      --exclude=./.installed --exclude=./tests/web/node_modules --exclude='./qxedit-*.tar.gz' \
      --exclude=./QXLEVELS.ASM --exclude=./debian/qxedit --exclude=./debian/.debhelper \
      --exclude=./debian/files --exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp \
      --transform "s,^\.,$name," -cf - . | gzip -n > "$orig"
fi
# The tarball carries debian/ as released; dpkg-source takes the packaging from there into its
# own debian.tar, as 3.0 (quilt) has it.
rm -rf "${out:?}/$name"
tar -xzf "$orig" -C "$out"
[ -d "$out/$name/debian" ] || { say "$orig has no debian/"; exit 1; }
say "building in $out/$name (log: $out/build.log)"
(cd "$out/$name" && dpkg-buildpackage -us -uc > ../build.log 2>&1) || { tail -n 40 "$out/build.log" >&2; exit 1; }
lintian --fail-on error,warning --pedantic --display-info "$out"/qxedit_*.changes
say "packages and their lintian report in $out"
