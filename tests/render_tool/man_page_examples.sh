#!/usr/bin/env bash
# Runs every example of the render tool's manual page as a reader would copy
# it from a terminal of 80 columns: the page rendered by man, each command
# line taken as it stands, run by the shell in a scratch folder whose input
# files are made here. A command that wraps, loses its quotes or fails fails
# the check, and so does any warning of man while it renders the page.
# usage: man_page_examples.sh PAGE TOOL
set -euo pipefail
page=$1
tool=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "man page examples: $*" >&2; exit 1; }

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
  fail "man cannot render $page"
[[ -s $work/warnings.txt ]] && fail "man warns about $page: $(cat "$work/warnings.txt")"

# Example commands stand indented below their sentence.
sed -n '/^EXAMPLES$/,/^[A-Z]/p' "$work/page.txt" | sed -n 's/^              //p' >"$work/commands.txt"
[[ -s $work/commands.txt ]] || fail "no examples in $page"
while IFS= read -r line; do
  [[ $line == "tovikelst-render "* ]] || fail "an example is broken across lines: '$line'"
done <"$work/commands.txt"

# The tool as the reader's shell finds it; it finds its plug-in from its own path.
mkdir "$work/bin" "$work/run"
ln -s "$(realpath "$tool")" "$work/bin/tovikelst-render"

# The first sound file a command names is its input: make it if no earlier
# example did.
while IFS= read -r line; do
  eval "words=($line)"
  for word in "${words[@]}"; do
    case $word in
      *.wav | *.flac)
        [[ -e $work/run/$word ]] || sox -n -r 44100 -c 2 "$work/run/$word" synth 1 pluck C3 fade 0 1 0.9
        break ;;
    esac
  done
done <"$work/commands.txt"

count=0
while IFS= read -r line; do
  (cd "$work/run" && PATH="$work/bin:$PATH" bash -c "$line" >"$work/out.txt" 2>&1) ||
    fail "the example '$line' fails: $(cat "$work/out.txt")"
  count=$((count + 1))
done <"$work/commands.txt"
echo "man page examples: $count commands ran as printed"
