#!/usr/bin/env bash
# Checks the Debian packages of make package as dpkg and a user see them:
# the plug-in package tovikelst (VST 2, LV2 and the VST 3 bundle with its
# architecture's folder) for each architecture and the render tool's
# package tovikelst-render for amd64, and nothing else; each with the right
# Architecture field, exactly the expected files, every program built for
# that machine. The plug-in packages depend on nothing but libc6 at the
# glibc floor, so they install wherever the plug-ins run; the tool's package
# depends on the plug-in package at its version and on the package of every
# library the tool links, libc6 at the newest glibc the tool asks for; with
# both unpacked, the tool finds the packaged plug-in. Each package carries
# its copyright file and changelog, and Debian's checker, lintian, finds no
# error in it (its warnings are shown).
# usage: check_packages.sh FOLDER
set -uo pipefail

folder=$1
top=$(dirname "$0")/..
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
floor=$(sed -n 's/^set(KZU_GLIBC_FLOOR \([0-9.]*\))$/\1/p' "$top/cmake/plugin_link_rules.cmake")
[[ -n $floor ]] || { echo "FAIL: no KZU_GLIBC_FLOOR in cmake/plugin_link_rules.cmake"; exit 1; }
version=$(sed -n 's/^project(tovikelst VERSION \([0-9.]*\) .*/\1/p' "$top/CMakeLists.txt")
[[ -n $version ]] || { echo "FAIL: no project version in CMakeLists.txt"; exit 1; }

# The newest GLIBC_ version an ELF file asks the loader for.
newest_glibc() {
  readelf --version-info -W "$1" 2>/dev/null | grep -o 'GLIBC_[0-9.]*[0-9]' | sed 's/GLIBC_//' | sort -V | tail -n 1
}

# The Debian package that holds a library the tool links, on this amd64
# build machine (the tool is built here, against these packages).
library_package() {
  dpkg-query -S "*/x86_64-linux-gnu/$1" 2>/dev/null | cut -d: -f1 | sort -u
}

declare -A machine=([amd64]="X86-64" [arm64]="AArch64" [armhf]="ARM")
# The folder of a VST 3 bundle that hosts look in for each architecture.
declare -A vst3_folder=([amd64]="x86_64-linux" [arm64]="aarch64-linux" [armhf]="armv7l-linux")
plugin=./usr/lib/vst/tovikelst.so
bundle=./usr/lib/lv2/tovikelst.lv2
vst3_bundle="./usr/lib/vst3/Tovi Kelst.vst3"
tool=./usr/bin/tovikelst-render
manual=./usr/share/man/man1/tovikelst-render.1.gz
plugin_files=("$plugin" "$bundle/manifest.ttl" "$bundle/presets.ttl" "$bundle/tovikelst.so" "$bundle/tovikelst.ttl"
  ./usr/share/doc/tovikelst/changelog.gz ./usr/share/doc/tovikelst/copyright)
tool_files=("$tool" "$manual" ./usr/share/doc/tovikelst-render/changelog.gz ./usr/share/doc/tovikelst-render/copyright)

# package architecture: the packages make package must build, no more.
packages=("tovikelst amd64" "tovikelst arm64" "tovikelst armhf" "tovikelst-render amd64")

wanted=$(for entry in "${packages[@]}"; do
  read -r name arch <<<"$entry"
  echo "${name}_${version}_$arch.deb"
done | sort)
found=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
[[ $found == "$wanted" ]] || fail "$folder holds
$found
expected
$wanted"

for entry in "${packages[@]}"; do
  read -r name arch <<<"$entry"
  deb=$folder/${name}_${version}_$arch.deb
  before=$failures
  if [[ ! -f $deb ]]; then
    failed=$((failed + 1))
    continue
  fi
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "$name $arch: Package says '$(dpkg-deb -f "$deb" Package)'"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] ||
    fail "$name $arch: Architecture says '$(dpkg-deb -f "$deb" Architecture)'"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$name $arch: Version says '$(dpkg-deb -f "$deb" Version)'"
  depends=$(dpkg-deb -f "$deb" Depends)

  vst3=$vst3_bundle/Contents/${vst3_folder[$arch]}/Tovi\ Kelst.so
  if [[ $name == tovikelst ]]; then expected=("${plugin_files[@]}" "$vst3"); else expected=("${tool_files[@]}"); fi
  # The name is all after the fifth field: the bundle's names hold spaces.
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/' | sed -E 's/^([^ ]+ +){5}//' | sort)
  want_files=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $files == "$want_files" ]] || fail "$name $arch: files are
$files
expected
$want_files"

  # Both packages of an architecture unpack into one root, as installed.
  root=$work/$arch
  dpkg-deb -x "$deb" "$root" || fail "$name $arch: cannot unpack"
  for file in "${expected[@]}"; do
    [[ $file == *.so || $file == "$tool" ]] || continue
    header=$(readelf -h "$root/$file" 2>/dev/null)
    grep -q "Machine:.*${machine[$arch]}" <<<"$header" ||
      fail "$name $arch: $file is not built for ${machine[$arch]}: $(grep Machine: <<<"$header")"
  done

  if [[ $name == tovikelst ]]; then
    [[ $depends == "libc6 (>= $floor)" ]] || fail "$name $arch: Depends says '$depends', not 'libc6 (>= $floor)'"
    for file in "$plugin" "$bundle/tovikelst.so" "$vst3"; do
      needs=$(newest_glibc "$root/$file")
      [[ $needs == "$floor" ]] || fail "$name $arch: $file needs glibc $needs, not $floor"
    done
  else
    # Every library the tool links comes from a package it depends on, and
    # it depends on nothing more than those and the plug-in.
    declare -A want_depends=([tovikelst]=1)
    for library in $(readelf -d "$root/$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      owner=$(library_package "$library")
      if [[ -z $owner || $owner == *$'\n'* ]]; then
        fail "$name $arch: no single package holds $library: '$owner'"
      else
        want_depends[$owner]=1
      fi
    done
    declare -A has_depends=()
    while read -r dependency; do
      [[ -n $dependency ]] && has_depends[${dependency%% *}]=1
    done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
    [[ $(printf '%s\n' "${!has_depends[@]}" | sort) == $(printf '%s\n' "${!want_depends[@]}" | sort) ]] ||
      fail "$name $arch: Depends says '$depends'; the tool needs the packages: ${!want_depends[*]}"
    grep -q "\(^\|, \)tovikelst (= $version)\(,\|$\)" <<<"$depends" ||
      fail "$name $arch: Depends lacks 'tovikelst (= $version)': '$depends'"
    needs=$(newest_glibc "$root/$tool")
    grep -q "\(^\|, \)libc6 (>= $needs)\(,\|$\)" <<<"$depends" ||
      fail "$name $arch: the tool needs glibc $needs; Depends says '$depends'"
    unset want_depends has_depends
  fi

  # --fail-on error: warnings are listed but do not fail; lintian's note
  # about running as root is no finding.
  findings=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) ||
    fail "$name $arch: lintian finds errors:
$findings"
  grep -v '^running with root privileges' <<<"$findings" | sed "s/^/  $name $arch lintian: /" | grep . || true

  if (( failures == before )); then
    echo "ok: $(basename "$deb") (Depends: $depends)"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

# The tool started from the installed tree takes the plug-in the other
# package put beside it.
root=$work/amd64
if [[ -x $root/$tool ]]; then
  listing=$(HOME=$work "$root/$tool" --list 2>&1)
  grep -q "file        $root/usr/bin/../lib/vst/tovikelst.so" <<<"$listing" ||
    fail "amd64: the packaged tool does not use the packaged plug-in:
$listing"
  grep -q "'KmTk'" <<<"$listing" || fail "amd64: the packaged plug-in does not identify itself"
  (( failures > 0 )) || echo "ok: the packaged tool runs the packaged plug-in"
fi

echo "packages: $passed passed, $failed failed"
(( failures == 0 ))
