#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a fixed time, each from a scratch copy
# of its seed corpus so the repository stays untouched, with its dictionary
# (tests/fuzz/<fuzzer>.dict) and flags (<fuzzer>.options) where it has them.
# Stops at the first finding and leaves the reproducer under
# BUILD_DIR/artifacts/<fuzzer>/.
# usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail

build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
sources=("$root"/tests/fuzz/*_fuzzer.cpp)
passed=0
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name/
  log=$build/$name.log
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  if [[ -d $root/tests/fuzz/corpus/$name ]]; then
    cp -R "$root/tests/fuzz/corpus/$name/." "$corpus/"
  fi
  options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts")
  if [[ -f $root/tests/fuzz/$name.dict ]]; then
    options+=(-dict="$root/tests/fuzz/$name.dict")
  fi
  # A fuzzer's own libFuzzer flags, one a line; "#" starts a comment.
  if [[ -f $root/tests/fuzz/$name.options ]]; then
    while read -r flag; do
      [[ -n $flag ]] && options+=("$flag")
    done < <(sed 's/#.*//' "$root/tests/fuzz/$name.options")
  fi

  echo "fuzz: $name for ${seconds} s from $(find "$corpus" -type f | wc -l) seeds"
  if ! "$build/$name" "${options[@]}" "$corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz: $name FAILED; reproducer in $artifacts, full log in $log"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$log" || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: $name passed: ${runs:-?} executions, ${speed:-?} exec/s"
  passed=$((passed + 1))
done
echo "$passed" >"$build/fuzzers-passed"
