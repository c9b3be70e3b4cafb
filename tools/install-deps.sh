#!/usr/bin/env bash
# Installs the Debian packages that building, testing and fuzzing need, and
# only those that are missing, so a second run costs nothing. With "user",
# only what make and make demo need: the native plug-ins, the tools and the
# demo's pictures. apt's package index is refreshed only when something has
# to be installed.
# usage: install-deps.sh [user]
set -euo pipefail

user_packages=(
  cmake ninja-build g++ pkg-config
  # the render and demo tools read and write sound files, sox draws the
  # demo's spectrograms
  libsndfile1-dev sox
  # the LV2 plug-in
  lv2-dev
)
packages=(
  "${user_packages[@]}" binutils
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
  googletest libbenchmark-dev
  # instruction counts for make bench
  valgrind
  # libFuzzer and the sanitizer runtimes of Debian 12's clang
  clang libclang-rt-14-dev
  # ZamDelay, a third-party plug-in our test host is tried on
  zam-plugins
  # the render tool's manual page is rendered and its examples run
  man-db
  # LV2 (the headers come with the user's packages): sord_validate, lilv's
  # tools and library for the bundle's checks and tests
  sordi lilv-utils liblilv-dev
  # make check holds our sources to .clang-format and our scripts to shellcheck
  clang-format shellcheck
  # CPack's Debian packages need dpkg-shlibdeps and file; lintian checks them
  dpkg-dev file lintian
)

case ${1:-} in
  "") ;;
  user) packages=("${user_packages[@]}") ;;
  *) echo "usage: install-deps.sh [user]" >&2; exit 2 ;;
esac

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
