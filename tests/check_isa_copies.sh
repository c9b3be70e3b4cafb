#!/usr/bin/env bash
# The echo loop compiled for a wider instruction set (x86-64-v3, NEON) must
# define nothing the baseline objects could also define: a shared inline
# helper would be merged by the linker, and a processor without the wider set
# could end up running the wide copy. Every global or weak symbol of the
# object must be its entry point or live in its instruction set's namespace.
# usage: check_isa_copies.sh ECHO_LOOP_OBJECT ISA ENTRY_POINT
#   e.g. check_isa_copies.sh echo_loop.cpp.o v3 echoLoopV3
set -uo pipefail

object=$1
isa=$2
entry=$3
[[ -f $object ]] || { echo "FAIL: $object does not exist"; exit 1; }
symbols=$(nm -C --defined-only "$object" | awk '$2 ~ /^[A-Z]$/ && $2 != "U"' | cut -d' ' -f3-)
[[ -n $symbols ]] || { echo "FAIL: $object defines nothing global"; exit 1; }
# DW.ref.__gxx_personality_v0 is no code: the pointer to the C++ runtime's
# unwinding routine, the same in every object that has unwinding data (the
# sanitizer builds give the loop some).
stray=$(grep -v -e "^tovi::$entry(" -e "^tovi::$isa::" -e '^DW\.ref\.__gxx_personality_v0$' <<<"$symbols")
if [[ -n $stray ]]; then
  echo "FAIL: defined outside the $isa names, open to merging:"
  printf '%s\n' "$stray" | sed 's/^/  /'
  exit 1
fi
echo "$isa echo loop: $(wc -l <<<"$symbols") global symbol(s), all its own"
