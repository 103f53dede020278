#!/bin/sh
# qxlevels has no screen: it needs no terminal library and carries none of the console's code
# (screen, painter, key decoder, terminal backend).
# usage: qxlevels_linkage_test.sh QXLEVELS_BINARY
set -eu
binary=$1
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
status=0
for library in $needed; do
  case $library in
    libtinfo* | libncurses* | libtermcap*) echo "qxlevels needs $library" >&2; status=1 ;;
  esac
done
symbols=$(nm -C "$binary" | grep -E ' [TtWw] .*(StartConsole|ClearScreen|ReadKeyCode|PaintFrame|KeyDecoder::|TerminalBackend|setupterm|tigetstr)' || true)
if [ -n "$symbols" ]; then
  echo "qxlevels carries console code:" >&2
  echo "$symbols" >&2
  status=1
fi
exit $status
