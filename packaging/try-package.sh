#!/bin/sh
# Tries the Debian package as a user of a fresh system meets it: makes a minimal Debian root with
# debootstrap, installs the package there with apt, runs both programs, and removes the package.
#     sudo packaging/try-package.sh ../qxedit_VERSION_ARCH.deb
# Settings, from the environment:
#   MIRROR  the Debian mirror debootstrap and apt use (default: the first Debian source of this
#           machine's apt configuration)
#   SUITE   the release to make the root of (default: this machine's, from /etc/os-release)
#   ROOT    where to make the root: a new or empty directory (default: a new one in /var/tmp); it is
#           removed at the end unless KEEP_ROOT=1
set -eu
say() { echo "try-package: $*" >&2; }
deb=${1:?usage: try-package.sh PACKAGE.deb}
[ -f "$deb" ] || { say "no such package: $deb"; exit 66; }
[ "$(id -u)" -eq 0 ] || { say "debootstrap and chroot need root: run it with sudo"; exit 77; }
command -v debootstrap > /dev/null || { say "needs debootstrap (apt install debootstrap)"; exit 69; }

apt_mirror() {
  { grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }'
    grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed 's/\[[^]]*\]//' | awk '{ print $2 }'
  } | grep -v -- '-security' | grep -E '/debian/?$' | sed -n 1p  # not a third party's (nodesource, ...)
}
mirror=${MIRROR:-$(apt_mirror)}
[ -n "$mirror" ] || { say "no Debian mirror in the apt configuration: set MIRROR"; exit 78; }
suite=${SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[ -n "$suite" ] || { say "cannot tell this machine's release: set SUITE"; exit 78; }
smoke=$(dirname "$0")/../debian/tests/smoke
[ -f "$smoke" ] || { say "no $smoke beside this script"; exit 66; }
if [ -n "${ROOT:-}" ]; then
  # The root is removed at the end, so it must be one this script makes, not a directory in use.
  [ ! -e "$ROOT" ] || [ -z "$(ls -A "$ROOT")" ] || { say "ROOT $ROOT is not empty"; exit 73; }
  root=$ROOT
else
  root=$(mktemp -d /var/tmp/qxedit-root.XXXXXX)
fi

cleanup() {
  mountpoint -q "$root/proc" && umount "$root/proc"
  [ "${KEEP_ROOT:-0}" = 1 ] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

say "making a minimal $suite root in $root from $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$root.debootstrap.log" 2>&1 \
  || { tail -n 20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/qxedit.deb"
cp "$smoke" "$root/tmp/qxedit-smoke"
say "installing $(basename "$deb")"
in_root sh -c 'apt-get update -q > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/qxedit.deb man-db' \
  > "$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log" >&2; exit 1; }

failures=0
check() { # check WHAT COMMAND...: runs COMMAND in the root, in a directory of its own
  what=$1; shift
  if in_root sh -c "cd \"\$(mktemp -d)\" && $*"; then say "ok   $what"; else say "FAIL $what"; failures=$((failures + 1)); fi
}
# The package's own autopkgtest: the version, a save, the packed level file.
in_root sh /tmp/qxedit-smoke > "$root/tmp/smoke.log" 2>&1 || failures=$((failures + 1))
sed 's/^/try-package: /' "$root/tmp/smoke.log" >&2
check "man pages installed" "[ -f /usr/share/man/man1/qxedit.1.gz ] && [ -f /usr/share/man/man1/qxlevels.1.gz ]"
check "README and NEWS installed" "ls /usr/share/doc/qxedit/README.md* /usr/share/doc/qxedit/NEWS* > /dev/null"
# A fresh minimal root sets no LANG: the pages must read there without a troff warning (man-db
# is installed beside the package for this, as a user who reads them has it).
check "man pages read in the C locale" \
  "for page in qxedit qxlevels; do LC_ALL=C man --warnings \$page 2>&1 > /dev/null | grep . && exit 1; done; true"

say "removing the package"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q qxedit' > /dev/null 2>&1 || failures=$((failures + 1))
check "the package is gone with its files" \
  "! dpkg -s qxedit > /dev/null 2>&1 && [ ! -e /usr/bin/qxedit ] && [ ! -e /usr/bin/qxlevels ] && [ ! -e /usr/share/doc/qxedit ]"

[ "$failures" -eq 0 ] && say "the package installs, runs and is removed on a fresh $suite root"
exit "$failures"
