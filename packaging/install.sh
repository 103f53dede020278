#!/bin/sh
# make install / make uninstall: what an install writes, and only that, can be taken out again.
#     install.sh install   CMAKE BUILD_DIR RECORDS_DIR
#     install.sh uninstall RECORDS_DIR
# PREFIX (default /usr/local) and DESTDIR come from the environment. The install records each
# file it wrote with its SHA-256 in a manifest of its own for that DESTDIR and PREFIX; the
# uninstall of the same DESTDIR and PREFIX removes a file only while it still has that checksum,
# and names every file it leaves.
set -eu
say() { echo "qxedit: $*" >&2; }

prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
case $prefix in /*) ;; *) say "PREFIX must be an absolute path, not '$prefix'"; exit 64 ;; esac
case $destdir in /* | "") ;; *) destdir=$PWD/$destdir ;; esac
prefix=$(echo "$prefix" | sed 's|//*|/|g; s|\(.\)/$|\1|')
destdir=$(echo "$destdir" | sed 's|//*|/|g; s|/$||')
where="$prefix${destdir:+ under DESTDIR $destdir}"

# One manifest per DESTDIR and PREFIX, named after both ('%', '/' and '@' escaped, so no two meet).
escape() { printf '%s' "$1" | sed 's/%/%25/g; s|/|%2F|g; s/@/%40/g'; }
manifest_of() { printf '%s@%s\n' "$(escape "$destdir")" "$(escape "$prefix")"; }

install_files() {
  cmake=$1 build=$2 records=$3
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  DESTDIR=$stage "$cmake" --install "$build" --strip --prefix "$prefix" > /dev/null
  mkdir -p "$records"
  manifest=$records/$(manifest_of)
  new=$manifest.new.$$
  failed=0
  (cd "$stage" && find . -type f | sed 's|^\.||' | sort) | while IFS= read -r path; do
    target=$destdir$path
    mkdir -p "$(dirname "$target")"
    # Copied beside the target and renamed over it: a running qxedit keeps its old file.
    cp -p "$stage$path" "$target.qxedit-new"
    mv -f "$target.qxedit-new" "$target"
    echo "installed $target" >&2
    printf '%s  %s\n' "$(sha256sum < "$target" | cut -d' ' -f1)" "$path"
  done > "$new" || failed=1
  # Even after a failure, what was written is recorded, so it can be taken out again.
  # A file of an earlier install to the same place that this one did not write stays recorded.
  if [ -f "$manifest" ]; then
    awk 'NR == FNR { path = substr($0, 67); seen[path] = 1; print; next }
         !(substr($0, 67) in seen)' "$new" "$manifest" > "$new.all"
    mv "$new.all" "$new"
  fi
  mv "$new" "$manifest"
  return "$failed"
}

uninstall_files() {
  records=$1
  manifest=$records/$(manifest_of)
  if [ ! -f "$manifest" ]; then
    say "nothing to remove: no install into $where is recorded"
    return 0
  fi
  kept=0
  while IFS= read -r line; do
    sum=${line%%  *} path=${line#*  }
    target=$destdir$path
    if [ ! -e "$target" ] && [ ! -L "$target" ]; then
      echo "already gone: $target" >&2
    elif [ -L "$target" ] || [ ! -f "$target" ] || [ "$(sha256sum < "$target" | cut -d' ' -f1)" != "$sum" ]; then
      say "left $target: it is not the file the install wrote (changed or replaced since)"
      kept=$((kept + 1))
    else
      rm -f -- "$target"
      echo "removed $target" >&2
    fi
  done < "$manifest"
  rm -f "$manifest"
  [ "$kept" -eq 0 ] || say "$kept file(s) left in place, named above"
}

case ${1:-} in
  install) shift; install_files "$@" ;;
  uninstall) shift; uninstall_files "$@" ;;
  *) say "usage: install.sh install CMAKE BUILD_DIR RECORDS_DIR | install.sh uninstall RECORDS_DIR"; exit 64 ;;
esac
