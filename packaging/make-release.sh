#!/bin/sh
# A release, all of it from the last commit: make dist's source tarball, the page built from
# that tarball alone (so it is what make web builds from the commit, and the tarball is shown to
# build it without git), and the checksums of both.
#     packaging/make-release.sh RELEASE_DIR      (make release: release/)
# Writes RELEASE_DIR/qxedit-VERSION.html, RELEASE_DIR/qxedit-VERSION.tar.gz and
# RELEASE_DIR/SHA256SUMS, and names them on standard output.
set -eu
say() { echo "qxedit: $*" >&2; }
out=${1:?usage: make-release.sh RELEASE_DIR}
source=$(cd "$(dirname "$0")/.." && pwd)
command -v emcmake > /dev/null || { say "a release carries the page, which needs Emscripten (Debian/Ubuntu: apt install emscripten node-acorn)"; exit 69; }
version=$(sed -n 's/^project(qxedit VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
name=qxedit-$version
mkdir -p "$out"
out=$(cd "$out" && pwd)

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/qxedit-release.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
trap 'exit 130' INT TERM HUP
# The make that runs this passes its command line on (WEB_DIR=..., -j): the tarball's own build
# starts from its defaults.
(cd "$source" && MAKEFLAGS= make --no-print-directory dist > /dev/null)
mv "$source/$name.tar.gz" "$unpacked/$name.tar.gz"
tar -xzf "$unpacked/$name.tar.gz" -C "$unpacked"
(cd "$unpacked/$name" && MAKEFLAGS= make --no-print-directory web > "$unpacked/web.log" 2>&1) \
  || { cat "$unpacked/web.log" >&2; say "the page did not build from $name.tar.gz"; exit 1; }

cp "$unpacked/$name/build-web/qxedit.html" "$out/$name.html.new"
mv "$out/$name.html.new" "$out/$name.html"
mv "$unpacked/$name.tar.gz" "$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.html" "$name.tar.gz" > SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
for file in "$name.html" "$name.tar.gz" SHA256SUMS; do
  echo "${out#"$source/"}/$file"
done
