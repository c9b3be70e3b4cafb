#!/usr/bin/env bash
# Installs what a build made (the plug-ins, tovikelst-render, its manual page
# and the package documents) under DESTDIR/PREFIX, and records in the build
# folder, one pair of lists per DESTDIR/PREFIX, the files it wrote and the
# folders it made, for make uninstall. Never builds: under sudo a build
# would leave files in build/ that the user can no longer change, so an
# install of nothing built is refused. Whatever it writes into build/
# belongs to the folder's owner.
# usage: install.sh BUILD PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}

refuse() { echo "install: $*" >&2; exit 1; }
# The VST 3 library's folder names the architecture: any one will do.
vst3=("$build/vst3-bundles/Tovi Kelst.vst3/Contents/"*-linux)
for built in tovikelst.so lv2-bundles/tovikelst.lv2/tovikelst.so lv2-bundles/tovikelst.lv2/manifest.ttl \
  "${vst3[0]#"$build/"}/Tovi Kelst.so" tovikelst-render; do
  [[ -f $build/$built ]] || refuse "nothing is built in $build ($built is missing): run make first (as yourself), then make install"
done

key=$build/installed/$(printf '%s' "$destdir$prefix" | sed 's|/|%|g')
list=$key.txt
folders=$key.folders

# Which folders the install will make: a trial install into a scratch
# folder names the files (CMake's list leaves DESTDIR out), and every folder
# above them that does not exist yet is ours. A second install keeps the
# folders the first one made.
trial=$(mktemp -d)
trap 'rm -rf "$trial"' EXIT
DESTDIR=$trial cmake --install "$build" --prefix "$prefix" >/dev/null
made=()
while IFS= read -r name || [[ -n $name ]]; do
  folder=$(dirname -- "$name")
  while [[ $folder != / && $folder != . && ! -d $destdir$folder ]]; do
    made+=("$folder")
    folder=$(dirname -- "$folder")
  done
done <"$build/install_manifest.txt"

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
mkdir -p "$build/installed"
mv "$build/install_manifest.txt" "$list"
{ [[ -f $folders ]] && cat "$folders"; printf '%s\n' "${made[@]}"; } | grep . | sort -u >"$folders.new" || true
mv "$folders.new" "$folders"
if (( EUID == 0 )); then
  chown --reference="$build" "$build/installed" "$list" "$folders"
fi
echo "install: $(grep -c . "$list") files under $destdir$prefix; make uninstall removes them"
