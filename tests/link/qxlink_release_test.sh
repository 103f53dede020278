#!/bin/sh
# qxlink's tests -- qxlink shows the release's version, date and copyright as qxedit and qxlevels
# do, its help and usage fit in 80 columns, and its manual page is filled in and names the others.
# Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
# version 2 only, as the TI link libraries qxlink links are (see LICENSE).
#     qxlink_release_test.sh VERSION DATE COPYRIGHT BUILD_DIR QXLINK
set -u
version=$1 date=$2 copyright=$3 build=$4 qxlink=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$qxlink" --version)
[ "$(printf '%s\n' "$out" | sed -n 1p)" = "qxlink $version" ] || fail "qxlink --version says: $out"
printf '%s\n' "$out" | grep -qxF "$copyright" || fail "qxlink --version has no line '$copyright'"
printf '%s\n' "$out" | grep -q 'GPL-2' || fail "qxlink --version names no GPL-2"
for call in --help "a b c"; do
  # shellcheck disable=SC2086 # "a b c" is meant to split into three arguments
  "$qxlink" $call 2>&1 | awk -v what="qxlink $call" \
    'length($0) > 80 { print "FAIL: " what ": " length($0) " columns: " $0; bad = 1 } END { exit bad }' \
    || failures=$((failures + 1))
done

page=$build/man/qxlink.1
[ "$(sed -n 1p "$page")" = ".TH QXLINK 1 $date \"qxedit $version\" \"User Commands\"" ] \
  || fail "qxlink.1 begins: $(sed -n 1p "$page")"
grep -qF "$copyright" "$page" || fail "qxlink.1 has no '$copyright'"
if grep -q '@[A-Za-z_]*@' "$page"; then fail "qxlink.1 keeps a placeholder"; fi
for other in qxedit qxlevels; do
  sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page" | grep -q "^\.BR $other (1)" || fail "qxlink.1 does not name $other(1)"
done
[ "$failures" -eq 0 ] && echo "qxlink: version $version of $date"
exit "$failures"
