#!/usr/bin/env bash
# Runs the commands the documentation shows, as a reader would copy them:
# every tovikelst-render example of the manual page (rendered by man for a
# terminal of 80 columns) and of the README, in a scratch folder whose input
# files are made here, the README's way to read the manual page before
# installing, from the top of the sources, and the developers' guide's
# examples against this build. A command that wraps, loses its quotes, fails
# or matches no test fails the check, and so does any warning of man while
# it renders the page.
# usage: documented_examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
page=$source_dir/tools/render/tovikelst-render.1
readme=$source_dir/README.md
developing=$source_dir/DEVELOPING.md

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "documented examples: $*" >&2; exit 1; }

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
  fail "man cannot render $page"
[[ -s $work/warnings.txt ]] && fail "man warns about $page: $(cat "$work/warnings.txt")"

# Example commands stand indented below their sentence.
sed -n '/^EXAMPLES$/,/^[A-Z]/p' "$work/page.txt" | sed -n 's/^              //p' >"$work/page-commands.txt"
[[ -s $work/page-commands.txt ]] || fail "no examples in $page"
while IFS= read -r line; do
  [[ $line == "tovikelst-render "* ]] || fail "an example of the manual page is broken across lines: '$line'"
done <"$work/page-commands.txt"
# The README's shell blocks.
# shellcheck disable=SC2016 # the backticks are the README's fences
shell_blocks() { sed -n '/^```sh$/,/^```$/p' "$@"; }
shell_blocks "$readme" | grep '^tovikelst-render ' >"$work/readme-commands.txt" ||
  fail "no tovikelst-render examples in $readme"

# The tool as the reader's shell finds it; it finds its plug-in from its own path.
mkdir "$work/bin"
ln -s "$build_dir/tovikelst-render" "$work/bin/tovikelst-render"

count=0
words=()  # each command line split as the shell would, by eval
for commands in page-commands readme-commands; do
  mkdir "$work/$commands"
  # The first sound file a command names is its input: made when no
  # earlier example made it.
  while IFS= read -r line; do
    eval "words=($line)"
    for word in "${words[@]}"; do
      case $word in
        *.wav | *.flac)
          [[ -e $work/$commands/$word ]] ||
            sox -n -r 44100 -c 2 "$work/$commands/$word" synth 1 pluck C3 fade 0 1 0.9
          break ;;
      esac
    done
  done <"$work/$commands.txt"
  while IFS= read -r line; do
    (cd "$work/$commands" && PATH="$work/bin:$PATH" bash -c "$line" >"$work/out.txt" 2>&1) ||
      fail "the example '$line' fails: $(cat "$work/out.txt")"
    count=$((count + 1))
  done <"$work/$commands.txt"
done

# The manual page read before installing.
while IFS= read -r line; do
  (cd "$source_dir" && MANPAGER=cat MANWIDTH=80 bash -c "$line" >"$work/out.txt" 2>&1) ||
    fail "the README's '$line' fails: $(cat "$work/out.txt")"
  grep -q 'tovikelst-render' "$work/out.txt" || fail "the README's '$line' shows no manual page"
  count=$((count + 1))
done < <(shell_blocks "$readme" | grep '^man ')

# "build/x86_64/tests/NAME --gtest_filter='PATTERN'" and
# "ctest --test-dir build/x86_64 -R NAME" must each find a test.
while IFS= read -r line; do
  eval "words=($line)"
  case ${words[0]} in
    build/x86_64/tests/*)
      binary=$build_dir/tests/${words[0]#build/x86_64/tests/}
      [[ -x $binary ]] || fail "DEVELOPING.md names $binary, which is not built"
      filter=
      for word in "${words[@]:1}"; do [[ $word == --gtest_filter=* ]] && filter=${word#--gtest_filter=}; done
      listed=$("$binary" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)
      (( listed > 0 )) || fail "DEVELOPING.md's '$line' runs no test" ;;
    ctest)
      pattern=
      for ((i = 1; i < ${#words[@]}; i++)); do [[ ${words[i]} == -R ]] && pattern=${words[i + 1]}; done
      ctest --test-dir "$build_dir" -N -R "$pattern" | grep -q 'Total Tests: [1-9]' ||
        fail "DEVELOPING.md's '$line' runs no test" ;;
    *) continue ;;
  esac
  count=$((count + 1))
done < <(shell_blocks "$developing" | sed 's/ *#.*//' | grep -E '^(build/x86_64/tests/|ctest )')
echo "documented examples: $count commands work as printed"
