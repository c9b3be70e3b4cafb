#!/usr/bin/env bash
# Removes exactly the files make install put under DESTDIR/PREFIX, from the
# list it kept in the build folder, then the folders that install made, and
# the folders of our own (named tovikelst, and the VST 3 bundle's), once
# they are empty. Nothing installed there is not a failure: there is nothing
# to remove.
# usage: uninstall.sh BUILD PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}
key=$build/installed/$(printf '%s' "$destdir$prefix" | sed 's|/|%|g')
list=$key.txt
folders=$key.folders
if [[ ! -f $list ]]; then
  echo "uninstall: nothing to remove under $destdir$prefix (make install put nothing there from $build)"
  exit 0
fi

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
  while [[ $(basename -- "$folder") == *tovikelst* || $folder == *"/Tovi Kelst.vst3"* ]] &&
    rmdir -- "$folder" 2>/dev/null; do
    folder=$(dirname -- "$folder")
  done
done <"$list"
# Deepest first: a folder sorts after the folders above it.
if [[ -f $folders ]]; then
  sort -r "$folders" | while IFS= read -r folder; do
    rmdir -- "$destdir$folder" 2>/dev/null || true
  done
fi
rm -f -- "$list" "$folders"
rmdir --ignore-fail-on-non-empty -- "$build/installed"
echo "uninstall: removed $removed files from $destdir$prefix"
