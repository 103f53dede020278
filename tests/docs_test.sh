#!/bin/sh
# The docs as a new user meets them: the README opens with its title, one sentence and the two
# commands, and CI runs the test command it gives and installs no package its lines lack; its
# examples run as written; every link of it and of docs/ finds its file; every
# manual page reads cleanly in the C locale (a fresh minimal system sets no LANG) and in UTF-8.
#     docs_test.sh SOURCE_DIR BUILD_DIR
set -u
source=$1 build=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
readme=$source/README.md

# The first screen: title, a sentence, then make run and make test; .ci/run ends in the latter.
[ "$(sed -n 1p "$readme")" = "# qxedit" ] || fail "README.md does not open with its title"
sed -n 3p "$readme" | grep -q '^[A-Za-z`].*\.$' || fail "README.md's line 3 is not one sentence"
[ "$(sed -n 5p "$readme" | awk '{ print $1, $2 }')" = "make run" ] || fail "README.md's first command is not make run"
[ "$(sed -n 6p "$readme" | awk '{ print $1, $2 }')" = "make test" ] || fail "README.md's second command is not make test"
[ "$(grep -v '^ *$' "$source/.ci/run" | tail -n 1)" = "make test" ] || fail ".ci/run does not end in make test"
# Every package CI installs is on the README's install lines, which install together, as CI
# installs them, without recommends: xterm recommends luit, which breaks the x11-utils that
# chromium needs (apt ends with 100).
grep '^    apt-get install' "$readme" | grep -v -- '--no-install-recommends' | sed 's/^/FAIL: pulls in recommends: /' | grep . \
  && failures=$((failures + 1))
ci_packages=$(sed -n '/^packages=(/,/)/p' "$source/.ci/run" | tr -d '()' | sed 's/packages=//' | tr ' ' '\n' | grep .)
readme_packages=$(sed -n '/^    apt-get install/,/^$/p' "$readme" | tr ' \\' '\n\n' | grep -v '^-\|^$\|^apt-get$\|^install$')
for package in $ci_packages; do
  printf '%s\n' "$readme_packages" | grep -qx "$package" || fail "README.md's apt lines lack $package, which CI installs"
done

# Every link of the README and docs/ to a file of the repository finds it.
for doc in "$readme" "$source"/docs/*.md; do
  for target in $(grep -o '](\([^)#:]*\))' "$doc" | sed 's/^](//; s/)$//'); do
    [ -e "$(dirname "$doc")/$target" ] || fail "$(basename "$doc") links to $target, which is not there"
  done
done

# Each line of the README's sh blocks, in an empty directory with the programs on PATH; a line
# ends with the status its comment names ("status N"), or 0.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qxedit-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/examples"
sed -n '/^```sh$/,/^```$/p' "$readme" | grep -v '^```' > "$scratch/lines"
[ -s "$scratch/lines" ] || fail "README.md has no examples"
while IFS= read -r line; do
  expected=$(printf '%s\n' "$line" | sed -n 's/.*#.*status \([0-9][0-9]*\).*/\1/p')
  (cd "$scratch/examples" && PATH="$build:$PATH" sh -c "$line" > ../out 2>&1 < /dev/null)
  status=$?
  [ "$status" -eq "${expected:-0}" ] || { fail "README example ended with $status: $line"; cat "$scratch/out"; }
done < "$scratch/lines"

# The pages in the C locale and in UTF-8, with every troff warning on: none may warn (a glyph the
# device lacks is a warning, and is lost from the page).
for page in "$build"/man/*.1; do
  for locale in C C.UTF-8; do
    device=ascii; [ "$locale" = C ] || device=utf8
    LC_ALL=$locale groff -man -T"$device" -ww -b "$page" > "$scratch/page" 2> "$scratch/warnings"
    [ ! -s "$scratch/warnings" ] || { fail "$(basename "$page") in $locale warns:"; cat "$scratch/warnings"; }
  done
  if command -v man > /dev/null; then
    LC_ALL=C man --warnings -l "$page" 2>&1 > /dev/null | grep . && fail "man -l $(basename "$page") in the C locale warns"
  fi
done

[ "$failures" -eq 0 ] && echo "the README's first screen, its examples and the manual pages are as they say"
exit "$failures"
