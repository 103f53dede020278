#!/bin/sh
# make install / make uninstall: what an install writes, and only that, can be taken out again.
#     install.sh install   CMAKE BUILD_DIR RECORDS_DIR
#     install.sh uninstall RECORDS_DIR
# PREFIX (default /usr/local) and DESTDIR come from the environment. The install records each
# file it wrote with its SHA-256, and each directory it made, in a manifest inside the tree it
# installed to, PREFIX/share/qxedit/install-manifest (below DESTDIR), so that an uninstall of the
# same DESTDIR and PREFIX finds it from any clone. The uninstall removes a file only while it
# still has that checksum, names every file it leaves (and then ends with 1), and removes the
# directories the install made once they are empty. RECORDS_DIR holds the manifests that earlier
# releases kept in the clone (one per DESTDIR and PREFIX): an uninstall still reads them, and an
# install takes them into its own.
#
# Before anything is written, the install tries each directory it would write in: where one
# cannot be written (another user's, or a read-only file system), it says so in one line with
# the way out, and leaves nothing, no record either.
#
# Both keep to the tree below DESTDIR and PREFIX: a manifest line that is not a normalised path
# below PREFIX is refused, and no symbolic link is followed on the way to a file (below DESTDIR
# when it is set, below PREFIX when not), directories included. A file is written under a fresh
# name of its own in the target's directory and renamed into place: a link planted at a name the
# install uses is replaced, never written through, and a running qxedit keeps its old file.
set -eu
say() { echo "qxedit: $*" >&2; }

prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
case $prefix in /*) ;; *) say "PREFIX must be an absolute path, not '$prefix'"; exit 64 ;; esac
case $destdir in /* | "") ;; *) destdir=$PWD/$destdir ;; esac
prefix=$(echo "$prefix" | sed 's|//*|/|g; s|\(.\)/$|\1|')
destdir=$(echo "$destdir" | sed 's|//*|/|g; s|/$||')
case /$prefix/ in */./* | */../*) say "PREFIX must be a path without . or .., not '$prefix'"; exit 64 ;; esac
where="$prefix${destdir:+ under DESTDIR $destdir}"
below=${prefix%/}/  # every recorded path starts with this

manifest_path=${below}share/qxedit/install-manifest  # as recorded: below PREFIX
manifest=$destdir$manifest_path

# An earlier release's manifest in the clone, named after DESTDIR and PREFIX ('%', '/' and '@'
# escaped, so no two meet).
escape() { printf '%s' "$1" | sed 's/%/%25/g; s|/|%2F|g; s/@/%40/g'; }
legacy_manifest() { printf '%s/%s@%s\n' "$1" "$(escape "$destdir")" "$(escape "$prefix")"; }

# True for a path below PREFIX (or PREFIX itself, for a directory line) with no empty, . or ..
# part and no trailing slash.
normalised_below_prefix() {
  case $1 in "$below"?*) ;; "$prefix") [ "$2" = directory ] || return 1 ;; *) return 1 ;; esac
  case $1/ in *//* | */./* | */../*) return 1 ;; esac
}

# The symbolic link met on the way from the top of the tree (DESTDIR, or PREFIX without one) to
# $1 (a path below PREFIX), printed; nothing when there is none.
link_on_the_way() {
  if [ -n "$destdir" ]; then walked=$destdir rest=${1#/}
  elif [ "$1" = "$prefix" ]; then return 0
  else walked=${prefix%/} rest=${1#"$below"}
  fi
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    case $rest in */*) rest=${rest#*/} ;; *) rest= ;; esac
    walked=$walked/$part
    if [ -L "$walked" ]; then printf '%s\n' "$walked"; return 0; fi
  done
}

# mv that never moves into a directory found at the target (GNU mv -T; the target is checked
# beforehand everywhere).
if mv --version > /dev/null 2>&1; then move() { mv -f -T "$1" "$2"; }; else move() { mv -f "$1" "$2"; }; fi

# Makes the directory $1 (PREFIX or a path below it) below DESTDIR, with those above it, and
# prints a manifest line for each one it made from PREFIX down; those above PREFIX it leaves.
make_directories() {
  [ -d "$destdir$1" ] && return 0
  if [ "$1" = "$prefix" ]; then
    mkdir -p "$destdir$(dirname "$1")" || return 1
    [ -d "$destdir$1" ] && return 0  # PREFIX=/: DESTDIR itself, above PREFIX
  else
    make_directories "$(dirname "$1")" || return 1
  fi
  mkdir "$destdir$1" || return 1
  printf 'directory  %s\n' "$1"
}

# The nearest directory of $1 and those above it that is there.
nearest_existing() {
  d=$1
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do d=$(dirname "$d"); done
  printf '%s\n' "$d"
}

# Whether the install may write in every directory it would write in (the directory of each
# staged file, and the manifest's), tried with a file made and removed there: root's permission
# is no answer on a read-only file system. The first that refuses is named, with the way out.
writable_everywhere() {
  { cat "$stage.list"; printf '%s\n' "$manifest_path"; } | while IFS= read -r path; do
    place=$(nearest_existing "$destdir$(dirname "$path")")
    [ -d "$place" ] || continue  # a file in the way: install_one names it
    if probe=$(mktemp "$place/.qxedit-XXXXXX" 2> "$stage.err"); then
      rm -f -- "$probe"
    else
      say "cannot install into $where: $place: $(sed -n 's/.*: //p' "$stage.err" | head -n 1);" \
        "make install PREFIX=~/.local installs for you alone (or install as root)"
      return 1
    fi
  done
}

# Puts the manifest lines in $1 in place as the manifest, under a fresh name first.
write_manifest() {
  if link=$(link_on_the_way "$manifest_path") && [ -n "$link" ] && [ "$link" != "$manifest" ]; then
    say "no record of the install kept in $manifest: $link is a symbolic link"
    return 1
  fi
  make_directories "$(dirname "$manifest_path")" >> "$1" || return 1
  fresh=$(mktemp "$(dirname "$manifest")/.qxedit-XXXXXX") || return 1
  cat "$1" > "$fresh" && chmod 644 "$fresh" && move "$fresh" "$manifest"
}

install_one() {  # install_one PATH: the staged file to $destdir$PATH; its manifest lines printed
  path=$1 target=$destdir$1
  if link=$(link_on_the_way "$path") && [ -n "$link" ] && [ "$link" != "$target" ]; then
    say "not installed $target: $link is a symbolic link"
    return 1
  fi
  if [ -d "$target" ] && [ ! -L "$target" ]; then
    say "not installed $target: a directory is in the way"
    return 1
  fi
  make_directories "$(dirname "$path")" || return 1
  fresh=$(mktemp "$(dirname "$target")/.qxedit-XXXXXX") || return 1
  if [ -x "$stage$path" ]; then mode=755; else mode=644; fi
  if cat "$stage$path" > "$fresh" && chmod "$mode" "$fresh" && move "$fresh" "$target"; then
    echo "installed $target" >&2
    printf '%s  %s\n' "$(sha256sum < "$target" | cut -d' ' -f1)" "$path"
  else
    rm -f -- "$fresh"
    return 1
  fi
}

install_files() {
  cmake=$1 build=$2 records=$3
  stage=$(mktemp -d)
  # An install cut short leaves no half-copied file under its fresh name (once renamed, the
  # name is gone and the rm finds nothing).
  trap 'rm -rf "$stage" "$stage".*; [ -z "${fresh:-}" ] || rm -f -- "$fresh"' EXIT
  trap 'exit 130' INT TERM HUP
  DESTDIR=$stage "$cmake" --install "$build" --strip --prefix "$prefix" > /dev/null
  new=$stage.manifest
  failed=0
  (cd "$stage" && find . -type f | sed 's|^\.||' | sort) > "$stage.list"
  writable_everywhere || exit 1
  while IFS= read -r path; do
    install_one "$path" || failed=1
  done < "$stage.list" > "$new"
  # Even after a failure, what was written is recorded, so it can be taken out again.
  # What an earlier install to the same place recorded and this one did not write stays recorded.
  legacy=$(legacy_manifest "$records")
  for earlier in "$manifest" "$legacy"; do
    [ -f "$earlier" ] || continue
    awk 'function path(line) { return substr(line, index(line, "  ") + 2) }
         NR == FNR { seen[path($0)] = 1; print; next }
         !(path($0) in seen)' "$new" "$earlier" > "$new.all"
    mv "$new.all" "$new"
  done
  if [ -s "$new" ]; then
    if write_manifest "$new"; then rm -f -- "$legacy"; else failed=1; fi
  fi
  if [ -z "$destdir" ]; then
    case :$PATH: in
      *:"${below}bin":* | *:"${below}bin/":*) ;;
      *) say "${below}bin is not on your PATH: add it, e.g. with this line in ~/.profile:"
         echo "    export PATH=\"${below}bin:\$PATH\"" >&2 ;;
    esac
  fi
  return "$failed"
}

uninstall_files() {
  records=$1
  legacy=$(legacy_manifest "$records")
  if link=$(link_on_the_way "$manifest_path") && [ -n "$link" ] && [ "$link" != "$manifest" ]; then
    say "left the install in $where: $link on the way to its record is a symbolic link"
    return 1
  fi
  [ -f "$manifest" ] || [ ! -f "$legacy" ] || manifest=$legacy
  if [ ! -f "$manifest" ]; then
    say "nothing to remove: no install into $where is recorded"
    return 0
  fi
  kept=0 directories=
  while IFS= read -r line; do
    sum=${line%%  *} path=${line#*  }
    target=$destdir$path
    if ! printf '%s\n' "$sum" | grep -Eqx '[0-9a-f]{64}|directory'; then
      say "refused the manifest line '$line': malformed (a SHA-256 or 'directory', two blanks, a path)"
      kept=$((kept + 1))
    elif ! normalised_below_prefix "$path" "$sum"; then
      say "refused the manifest line '$line': not a path below $prefix"
      kept=$((kept + 1))
    elif link=$(link_on_the_way "$path") && [ -n "$link" ] && [ "$link" != "$target" ]; then
      say "left $target: $link on the way is a symbolic link"
      kept=$((kept + 1))
    elif [ "$sum" = directory ]; then
      directories="$directories$path
"
    elif [ ! -e "$target" ] && [ ! -L "$target" ]; then
      echo "already gone: $target" >&2
    elif [ -L "$target" ] || [ ! -f "$target" ] || [ "$(sha256sum < "$target" | cut -d' ' -f1)" != "$sum" ]; then
      say "left $target: it is not the file the install wrote (changed or replaced since)"
      kept=$((kept + 1))
    elif rm -f -- "$target" 2> /dev/null; then
      echo "removed $target" >&2
    else
      say "left $target: it cannot be removed (make uninstall as the user who installed, or as root)"
      kept=$((kept + 1))
    fi
  done < "$manifest"
  rm -f -- "$manifest" "$legacy" 2> /dev/null || { say "left $manifest: it cannot be removed"; kept=$((kept + 1)); }
  # The deepest first, so that a directory is empty when its turn comes; one that still holds
  # something stays.
  printf '%s' "$directories" | sort -r | while IFS= read -r path; do
    [ -n "$path" ] || continue
    if [ -d "$destdir$path" ] && rmdir -- "$destdir$path" 2> /dev/null; then echo "removed $destdir$path/" >&2; fi
  done
  [ "$kept" -eq 0 ] || { say "$kept file(s) left in place, named above"; return 1; }
}

case ${1:-} in
  install) shift; install_files "$@" ;;
  uninstall) shift; uninstall_files "$@" ;;
  *) say "usage: install.sh install CMAKE BUILD_DIR RECORDS_DIR | install.sh uninstall RECORDS_DIR"; exit 64 ;;
esac
