#!/usr/bin/env bash
# Checks the Debian packages of make package as dpkg and a user see them:
# one per architecture, each with the right Architecture field, the plug-in
# in /usr/lib/vst and its LV2 bundle in /usr/lib/lv2 built for that
# machine, nothing but the expected files,
# a libc6 dependency at the newest glibc its programs need (the plug-in's
# floor when it holds nothing else); the amd64 package also carries the
# render tool and its manual page, and that tool finds the packaged plug-in
# beside it.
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

# The glibc floor every plug-in is linked to, from the link rules.
floor=$(sed -n 's/^set(KZU_GLIBC_FLOOR \([0-9.]*\))$/\1/p' "$(dirname "$0")/../cmake/plugin_link_rules.cmake")
[[ -n $floor ]] || { echo "FAIL: no KZU_GLIBC_FLOOR in cmake/plugin_link_rules.cmake"; exit 1; }

# The newest GLIBC_ version an ELF file asks the loader for.
newest_glibc() {
  readelf --version-info -W "$1" 2>/dev/null | grep -o 'GLIBC_[0-9.]*[0-9]' | sed 's/GLIBC_//' | sort -V | tail -n 1
}

declare -A machine=([amd64]="X86-64" [arm64]="AArch64" [armhf]="ARM")
plugin=./usr/lib/vst/tovikelst.so
bundle=./usr/lib/lv2/tovikelst.lv2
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
  depends=$(dpkg-deb -f "$deb" Depends)
  libc=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
  [[ -n $libc ]] || fail "$arch: Depends lacks libc6: '$depends'"

  expected=("$plugin" "$bundle/manifest.ttl" "$bundle/presets.ttl" "$bundle/tovikelst.so" "$bundle/tovikelst.ttl")
  [[ $arch == amd64 ]] && expected+=("$tool" "$manual")
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $files == "$wanted" ]] || fail "$arch: files are
$files
expected
$wanted"

  root=$work/$arch
  dpkg-deb -x "$deb" "$root" || fail "$arch: cannot unpack"
  # The libc6 version promised is the newest any program in the package
  # needs; a package of the plug-in alone promises the floor.
  needs=$(for elf in "${expected[@]}"; do [[ $elf == "$manual" ]] || newest_glibc "$root/$elf"; done |
    sort -V | tail -n 1)
  [[ $libc == "$needs" ]] || fail "$arch: Depends says libc6 (>= $libc), its programs need $needs"
  plugin_needs=$(newest_glibc "$root/$plugin")
  [[ $plugin_needs == "$floor" ]] || fail "$arch: the plug-in needs glibc $plugin_needs, not $floor"
  lv2_needs=$(newest_glibc "$root/$bundle/tovikelst.so")
  [[ $lv2_needs == "$floor" ]] || fail "$arch: the LV2 plug-in needs glibc $lv2_needs, not $floor"
  # Only the amd64 package holds a program beside the plug-ins.
  [[ $arch == amd64 ]] || [[ $libc == "$floor" ]] ||
    fail "$arch: a package of the plug-in alone must depend on libc6 (>= $floor), says $libc"
  header=$(readelf -h "$root/$plugin" 2>/dev/null)
  grep -q "Machine:.*${machine[$arch]}" <<<"$header" ||
    fail "$arch: plug-in is not built for ${machine[$arch]}: $(grep Machine: <<<"$header")"
  header=$(readelf -h "$root/$bundle/tovikelst.so" 2>/dev/null)
  grep -q "Machine:.*${machine[$arch]}" <<<"$header" ||
    fail "$arch: LV2 plug-in is not built for ${machine[$arch]}: $(grep Machine: <<<"$header")"
  if [[ $arch == amd64 ]]; then
    listing=$(HOME=$work "$root/$tool" --list 2>&1)
    grep -q "file        $root/usr/bin/../lib/vst/tovikelst.so" <<<"$listing" ||
      fail "amd64: the packaged tool does not use the packaged plug-in:
$listing"
    grep -q "'KmTk'" <<<"$listing" || fail "amd64: the packaged plug-in does not identify itself"
  fi
  if (( failures == before )); then
    echo "ok: $(basename "$deb") (libc6 >= $libc; the plug-in needs $plugin_needs)"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "packages: $passed passed, $failed failed"
(( failed == 0 ))
