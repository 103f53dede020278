#!/bin/sh
# The release's version, date and copyright, as CMake sets them once, are what every place shows:
# every program's --version and manual page, debian/changelog, NEWS, LICENSE, debian/copyright.
# Also: every line of every program's help and usage fits in 80 columns, and the pages name each
# other. QXLINK is given where qxlink is built; its --version and page also name its GPL-2.
#     release_test.sh VERSION DATE COPYRIGHT SOURCE_DIR BUILD_DIR QXEDIT QXLEVELS [QXLINK]
set -u
version=$1 date=$2 copyright=$3 source=$4 build=$5 qxedit=$6 qxlevels=$7 qxlink=${8:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$qxedit" "$qxlevels" ${qxlink:+"$qxlink"}; do
  name=$(basename "$program")
  out=$("$program" --version)
  [ "$(printf '%s\n' "$out" | sed -n 1p)" = "$name $version" ] || fail "$name --version says: $out"
  printf '%s\n' "$out" | grep -qxF "$copyright" || fail "$name --version has no line '$copyright'"
  if [ "$program" = "$qxlink" ]; then
    printf '%s\n' "$out" | grep -q 'GPL-2' || fail "$name --version names no GPL-2"
  fi
  # The help, and the usage a wrong call prints, on an 80-column terminal.
  for call in --help "a b c"; do
    # shellcheck disable=SC2086 # "a b c" is meant to split into three arguments
    "$program" $call 2>&1 | awk -v what="$name $call" \
      'length($0) > 80 { print "FAIL: " what ": " length($0) " columns: " $0; bad = 1 } END { exit bad }' \
      || failures=$((failures + 1))
  done
done

for page in qxedit qxlevels ${qxlink:+qxlink}; do
  file=$build/man/$page.1
  header=$(sed -n 1p "$file")
  expected=".TH $(echo "$page" | tr a-z A-Z) 1 $date \"qxedit $version\" \"User Commands\""
  [ "$header" = "$expected" ] || fail "$page.1 begins: $header"
  grep -qF "$copyright" "$file" || fail "$page.1 has no '$copyright'"
  if grep -q '@[A-Za-z_]*@' "$file"; then fail "$page.1 keeps a placeholder"; fi
done
sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$build/man/qxedit.1" | grep -q '^\.BR qxlevels (1)' \
  || fail "qxedit.1 does not name qxlevels(1) under SEE ALSO"
sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$build/man/qxlevels.1" | grep -q '^\.BR qxedit (1)' \
  || fail "qxlevels.1 does not name qxedit(1) under SEE ALSO"
if [ -n "$qxlink" ]; then
  for other in qxedit qxlevels; do
    sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$build/man/qxlink.1" | grep -q "^\.BR $other (1)" \
      || fail "qxlink.1 does not name $other(1) under SEE ALSO"
  done
fi

# debian/changelog: the newest entry is this version, of this date.
if [ -d "$source/debian" ]; then
  top=$(sed -n 1p "$source/debian/changelog")
  case $top in  # the release, with the package's own revision
    "qxedit ($version-"[1-9]*") unstable; urgency=medium") ;;
    *) fail "debian/changelog begins: $top" ;;
  esac
  trailer=$(grep -m1 '^ -- ' "$source/debian/changelog" | sed 's/.*>  //')
  [ "$(date -u -d "$trailer" +%F 2>/dev/null)" = "$date" ] || fail "debian/changelog's newest entry is of $trailer"
  grep -qF "Copyright: $(echo "$copyright" | sed "s/^Copyright (c) //")" "$source/debian/copyright" \
    || fail "debian/copyright does not name '$copyright'"
fi

news=$(sed -n 1p "$source/NEWS")
[ "$news" = "qxedit $version ($date)" ] || fail "NEWS begins: $news"
grep -qxF "$copyright" "$source/LICENSE" || fail "LICENSE has no line '$copyright'"

[ "$failures" -eq 0 ] && echo "version $version of $date everywhere"
exit "$failures"
