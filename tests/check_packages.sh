#!/usr/bin/env bash
# Checks the Debian packages of make package as dpkg and a user see them:
# one per architecture, each with the right Architecture field, the plug-in
# in /usr/lib/vst built for that machine, nothing but the expected files,
# a libc dependency; the amd64 package also carries the render tool and its
# manual page, and that tool finds the packaged plug-in beside it.
# usage: check_packages.sh FOLDER
set -uo pipefail

folder=$1
failures=0
passed=0
failed=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A machine=([amd64]="X86-64" [arm64]="AArch64" [armhf]="ARM")
plugin=./usr/lib/vst/tovikelst.so
tool=./usr/bin/tovikelst-render
manual=./usr/share/man/man1/tovikelst-render.1

for arch in amd64 arm64 armhf; do
  before=$failures
  shopt -s nullglob
  debs=("$folder"/tovikelst_*_"$arch".deb)
  shopt -u nullglob
  if (( ${#debs[@]} != 1 )); then
    fail "$arch: expected one tovikelst_*_$arch.deb in $folder, found ${#debs[@]}"
    failed=$((failed + 1))
    continue
  fi
  deb=${debs[0]}
  version=$(basename "$deb" | sed -n 's/^tovikelst_\(.*\)_'"$arch"'\.deb$/\1/p')

  [[ $(dpkg-deb -f "$deb" Package) == tovikelst ]] || fail "$arch: Package is not tovikelst"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] ||
    fail "$arch: Architecture field says '$(dpkg-deb -f "$deb" Architecture)'"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$arch: Version field differs from the file name"
  [[ $(dpkg-deb -f "$deb" Depends) == *"libc6 (>= "* ]] ||
    fail "$arch: Depends lacks libc6: '$(dpkg-deb -f "$deb" Depends)'"

  expected=("$plugin")
  [[ $arch == amd64 ]] && expected+=("$tool" "$manual")
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $files == "$wanted" ]] || fail "$arch: files are
$files
expected
$wanted"

  root=$work/$arch
  dpkg-deb -x "$deb" "$root" || fail "$arch: cannot unpack"
  header=$(readelf -h "$root/$plugin" 2>/dev/null)
  grep -q "Machine:.*${machine[$arch]}" <<<"$header" ||
    fail "$arch: plug-in is not built for ${machine[$arch]}: $(grep Machine: <<<"$header")"
  if [[ $arch == amd64 ]]; then
    listing=$(HOME=$work "$root/$tool" --list 2>&1)
    grep -q "file        $root/usr/bin/../lib/vst/tovikelst.so" <<<"$listing" ||
      fail "amd64: the packaged tool does not use the packaged plug-in:
$listing"
    grep -q "'KmTk'" <<<"$listing" || fail "amd64: the packaged plug-in does not identify itself"
  fi
  if (( failures == before )); then
    echo "ok: $(basename "$deb")"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "packages: $passed passed, $failed failed"
(( failed == 0 ))
