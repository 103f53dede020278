#!/bin/sh
# Builds the Debian source and binary packages as a distribution would, from the release
# tarball: make dist's qxedit-VERSION.tar.gz becomes qxedit_VERSION.orig.tar.gz, debian/ (as
# committed) is added to it, the packages are built from it in a directory of their own (dpkg-buildpackage -us -uc, the tests included unless
# DEB_BUILD_OPTIONS=nocheck), and lintian judges them, pedantic tags shown, errors and warnings
# failing the run.
#     packaging/build-package.sh [OUT_DIR]   (default: a new directory in /tmp, named at the end)
# make dist packs the last commit: uncommitted changes are not in the package.
set -eu
say() { echo "build-package: $*" >&2; }
for tool in dpkg-buildpackage lintian git; do
  command -v "$tool" > /dev/null || { say "needs $tool (apt install devscripts lintian debhelper fakeroot git)"; exit 69; }
done
source=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$(mktemp -d /tmp/qxedit-package.XXXXXX)}
mkdir -p "$out"
version=$(sed -n 's/^project(qxedit VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
(cd "$source" && make --no-print-directory dist > /dev/null)
mv "$source/qxedit-$version.tar.gz" "$out/qxedit_$version.orig.tar.gz"
tar -xzf "$out/qxedit_$version.orig.tar.gz" -C "$out"
# The release tarball carries no debian/: the packaging is the distribution's part, kept apart
# from the release as 3.0 (quilt) has it.
git -C "$source" archive --prefix=debian/ HEAD:debian | tar -x -C "$out/qxedit-$version"
say "building in $out/qxedit-$version (log: $out/build.log)"
(cd "$out/qxedit-$version" && dpkg-buildpackage -us -uc > ../build.log 2>&1) || { tail -n 40 "$out/build.log" >&2; exit 1; }
lintian --fail-on error,warning --pedantic --display-info "$out"/qxedit_*.changes
say "packages and their lintian report in $out"
