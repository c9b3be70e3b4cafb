#!/usr/bin/env bash
# Removes exactly the files make install put under DESTDIR/PREFIX, from the
# list it kept in the build folder, and the folders of our own (named
# tovikelst) that this leaves empty.
# usage: uninstall.sh BUILD PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}
list=$build/installed/$(printf '%s' "$destdir$prefix" | sed 's|/|%|g').txt
[[ -f $list ]] || { echo "uninstall: nothing was installed under $destdir$prefix from $build" >&2; exit 1; }

removed=0
# The list names the files without DESTDIR; its last line has no newline.
while IFS= read -r name || [[ -n $name ]]; do
  [[ -n $name ]] || continue
  file=$destdir$name
  if [[ -e $file || -L $file ]]; then
    rm -f -- "$file"
    removed=$((removed + 1))
  fi
  folder=$(dirname -- "$file")
  while [[ $(basename -- "$folder") == *tovikelst* ]] && rmdir -- "$folder" 2>/dev/null; do
    folder=$(dirname -- "$folder")
  done
done <"$list"
rm -f -- "$list"
rmdir --ignore-fail-on-non-empty -- "$build/installed"
echo "uninstall: removed $removed files from $destdir$prefix"
