#!/bin/sh
# make release as a person downloading it meets it: the page is byte for byte make web's page of
# the same commit, the tarball is make dist's, SHA256SUMS holds exactly the two and checks, and
# the page opens from disk in the browsers (tests/web/release_page_test.mjs).
#     release_files_test.sh RELEASE_DIR     (make test-release; QX_PAGE names make web's page)
# Left out with a note where a tool is missing or the tree differs from its last commit; in CI a
# missing tool fails.
set -u
cd "$(dirname "$0")/.."
out=$1
page=${QX_PAGE:-build-web/qxedit.html}
say() { echo "qxedit: $*" >&2; }
left_out() {
  say "the release test left out: $*"
  [ "${CI:-}" != true ] || exit 1
  exit 0
}
missing=$(for tool in emcmake node npm git sha256sum; do command -v $tool > /dev/null || printf ' %s' $tool; done
          [ -x "${QX_CHROMIUM:-/usr/bin/chromium}" ] || printf ' chromium')
[ -z "$missing" ] || left_out "it needs$missing"
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || left_out "it needs the git checkout"
if [ -n "$(git status --porcelain)" ]; then
  # Not a failure even in CI: a release is the last commit, and a tree with changes is no commit.
  say "the release test left out: the tree differs from its last commit, whose page a release carries"
  exit 0
fi
make --no-print-directory web || exit 1
make --no-print-directory tests/web/node_modules/.package-lock.json || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
version=$(sed -n 's/^project(qxedit VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
name=qxedit-$version
rm -rf "$out"
named=$(make --no-print-directory release RELEASE_DIR="$out") || { echo "FAIL: make release"; exit 1; }
[ "$named" = "$(printf '%s\n' "$out/$name.html" "$out/$name.tar.gz" "$out/SHA256SUMS")" ] \
  || fail "make release names: $named"

cmp "$out/$name.html" "$page" || fail "$name.html is not make web's page"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qxedit-release-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
make --no-print-directory dist > /dev/null && mv "$name.tar.gz" "$scratch/" \
  && cmp "$out/$name.tar.gz" "$scratch/$name.tar.gz" || fail "$name.tar.gz is not make dist's tarball"
[ "$(awk '{ print $2 }' "$out/SHA256SUMS" | sort | tr '\n' ' ')" = "$name.html $name.tar.gz " ] \
  || fail "SHA256SUMS lists: $(awk '{ print $2 }' "$out/SHA256SUMS")"
(cd "$out" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not check"

QX_RELEASE_PAGE="$out/$name.html" node --test-reporter=spec tests/web/release_page_test.mjs \
  || fail "the release's page in the browsers"
[ "$failures" -eq 0 ] && echo "release $name: the page is make web's, the tarball make dist's, the sums check"
exit "$failures"
