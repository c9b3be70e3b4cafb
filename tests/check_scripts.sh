#!/usr/bin/env bash
# Our shell scripts pass shellcheck: every *.sh file and every file whose
# first line runs bash or sh. Exit 77 (skipped) where shellcheck is not
# installed.
# usage: check_scripts.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! command -v shellcheck >/dev/null; then
  echo "scripts: shellcheck not installed (tools/install-deps.sh installs it); not checked"
  exit 77
fi
mapfile -t files < <(git ls-files 2>/dev/null || true)
if (( ${#files[@]} == 0 )); then
  # Not a git checkout (an unpacked source tarball): every file there is.
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -printf '%P\n' | sort)
fi
scripts=()
for file in "${files[@]}"; do
  if [[ $file == *.sh ]] || head -n 1 -- "$file" 2>/dev/null | grep -qE '^#!.*\b(bash|sh)\b'; then
    scripts+=("$file")
  fi
done
(( ${#scripts[@]} > 0 )) || { echo "FAIL: no shell scripts found"; exit 1; }
if ! shellcheck "${scripts[@]}"; then
  echo "FAIL: shellcheck finds the problems above"
  exit 1
fi
echo "scripts: ${#scripts[@]} shell scripts pass shellcheck"
