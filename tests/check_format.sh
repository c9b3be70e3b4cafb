#!/usr/bin/env bash
# Our C and C++ sources keep the layout .clang-format describes (and the
# longer lines of tests/, tools/ and bench/ theirs). Third-party code is not
# ours to lay out. Exit 77 (skipped) where clang-format is not installed.
# usage: check_format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format not installed (tools/install-deps.sh installs it); not checked"
  exit 77
fi
mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h' 2>/dev/null |
  grep -E '^(framework|binding|effect|lv2|glibc_floor|tools|tests|bench)/' || true)
if (( ${#sources[@]} == 0 )); then
  # Not a git checkout (an unpacked source tarball): every source file there is.
  mapfile -t sources < <(find framework binding effect lv2 glibc_floor tools tests bench \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
fi
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "FAIL: the sources above differ from .clang-format; run: clang-format -i FILE"
  exit 1
fi
echo "format: ${#sources[@]} sources as .clang-format lays them out"
