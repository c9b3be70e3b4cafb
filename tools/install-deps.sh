#!/usr/bin/env bash
# Installs the Debian packages that building, testing, fuzzing and the demo
# need, and only those that are missing, so a second run costs nothing.
# apt's package index is refreshed only when something has to be installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
  googletest libbenchmark-dev
  # instruction counts for make bench
  valgrind
  # libFuzzer and the sanitizer runtimes of Debian 12's clang
  clang libclang-rt-14-dev
  # ZamDelay, a third-party plug-in our test host is tried on
  zam-plugins
  libsndfile1-dev sox
  # the render tool's manual page is rendered and its examples run
  man-db
  # LV2: the headers (and lv2_validate), sord_validate, lilv's tools and
  # library for the bundle's checks and tests
  lv2-dev sordi lilv-utils liblilv-dev
  # the render tool finds libsndfile through pkg-config; CPack's Debian
  # packages need dpkg-shlibdeps and file
  pkg-config dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
(( ${#missing[@]} == 0 )) && exit 0

as_root=()
if (( EUID != 0 )); then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages: ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -qq -o Dpkg::Use-Pty=0 "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
