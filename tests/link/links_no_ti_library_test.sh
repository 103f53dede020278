#!/bin/sh
# qxlink's tests -- only qxlink links the TI link libraries (GPL-2): qxedit and qxlevels, under
# the MIT licence, need none of them and carry none of qxlink's code; qxlink needs all three.
# Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
# version 2 only, as the TI link libraries qxlink links are (see LICENSE).
#     links_no_ti_library_test.sh QXLINK QXEDIT QXLEVELS
set -eu
qxlink=$1
shift
status=0
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for binary in "$@"; do
  name=$(basename "$binary")
  for library in $(needed "$binary"); do
    case $library in
      libticalcs* | libticables* | libtifiles* | libticonv*) echo "$name needs $library" >&2; status=1 ;;
    esac
  done
  if nm -C "$binary" | grep -qE ' [TtWw] .*(RunTransfer|RunLinkLibrary|HearCalculator|ticalcs_|ticables_)'; then
    echo "$name carries qxlink's code" >&2
    status=1
  fi
done
for library in libticalcs libticables libtifiles; do
  needed "$qxlink" | grep -q "^$library" || { echo "qxlink does not need $library" >&2; status=1; }
done
exit $status
