#!/usr/bin/env bash
# Installs what a build made (the plug-ins, tovikelst-render, its manual page
# and the package documents) under DESTDIR/PREFIX, and records the files in
# the build folder for make uninstall, one list per DESTDIR/PREFIX. Never
# builds: under sudo a build would leave files in build/ that the user can
# no longer change, so an install of nothing built is refused. Whatever it
# writes into build/ belongs to the folder's owner.
# usage: install.sh BUILD PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}

refuse() { echo "install: $*" >&2; exit 1; }
for built in tovikelst.so lv2-bundles/tovikelst.lv2/tovikelst.so lv2-bundles/tovikelst.lv2/manifest.ttl \
  tovikelst-render; do
  [[ -f $build/$built ]] || refuse "nothing is built in $build ($built is missing): run make first (as yourself), then make install"
done

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
list=$build/installed/$(printf '%s' "$destdir$prefix" | sed 's|/|%|g').txt
mkdir -p "$build/installed"
mv "$build/install_manifest.txt" "$list"
if (( EUID == 0 )); then
  chown --reference="$build" "$build/installed" "$list"
fi
echo "install: $(grep -c . "$list") files under $destdir$prefix; make uninstall removes them"
