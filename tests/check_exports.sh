#!/usr/bin/env bash
# Checks a built plug-in library as a host's loader sees it: the right
# machine (for armhf the instruction set too), exactly the exported symbols given (the entry points), only the C
# library, libm and the loader as dependencies, no leaked C++ runtime,
# no glibc symbol version newer than the floor; and that every object was compiled with
# -ffp-contract=off and without fast-math, since the three builds must agree
# bit for bit.
# usage: check_exports.sh PLUGIN.so ENTRY_POINT[,ENTRY_POINT...] ARCH COMPILE_COMMANDS.json GLIBC_FLOOR
set -uo pipefail

plugin=$1
entry=$2
arch=$3
commands=$4
floor=$5
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

case $arch in
  x86_64) machine="X86-64"; loader="ld-linux-x86-64.so.2" ;;
  aarch64) machine="AArch64"; loader="ld-linux-aarch64.so.1" ;;
  armhf) machine="ARM"; loader="ld-linux-armhf.so.3" ;;
  *) echo "unknown architecture $arch"; exit 2 ;;
esac

[[ -f $plugin ]] || { echo "FAIL: $plugin does not exist"; exit 1; }

header=$(readelf -h "$plugin") || { echo "FAIL: readelf cannot read $plugin"; exit 1; }
grep -q "Machine:.*$machine" <<<"$header" || fail "not built for $arch: $(grep Machine: <<<"$header")"
if [[ $arch == armhf ]]; then
  grep -q "Flags:.*hard-float ABI" <<<"$header" || fail "not the hard-float ABI: $(grep Flags: <<<"$header")"
  # ARMv7 with VFPv3-D16 and no NEON: every Raspberry Pi from the 2 on runs
  # it under a 32-bit OS; ARMv6 (Pi 1, Zero) cannot. The echo loop's NEON
  # copy, run only where the kernel reports NEON, records this baseline too.
  attributes=$(readelf -A "$plugin")
  grep -q "Tag_CPU_arch: v7$" <<<"$attributes" || fail "not built for ARMv7: $(grep Tag_CPU_arch: <<<"$attributes")"
  grep -q "Tag_FP_arch: VFPv3-D16$" <<<"$attributes" ||
    fail "floating point is not VFPv3-D16: $(grep Tag_FP_arch: <<<"$attributes")"
  ! grep -q "Tag_Advanced_SIMD_arch" <<<"$attributes" ||
    fail "uses NEON: $(grep Tag_Advanced_SIMD_arch <<<"$attributes")"
fi

# readelf --dyn-syms -W: Num: Value Size Type Bind Vis Ndx Name
symbols=$(readelf --dyn-syms -W "$plugin" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8')
exported=$(awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { print $4, $5, $6, $8 }' <<<"$symbols" | sort)
expected=$(tr ',' '\n' <<<"$entry" | sed 's/^/FUNC GLOBAL DEFAULT /' | sort)
if [[ $exported != "$expected" ]]; then
  fail "exports must be exactly ${entry//,/, } (FUNC GLOBAL DEFAULT), found:"
  printf '%s\n' "$exported" | sed 's/^/  /'
fi

# Version owner, number, symbol: "GLIBC 2.27 expf". The loader checks the
# versions a library needs as a list of their own, so those count too.
versions=$( {
  awk '$7 == "UND" { print $8 }' <<<"$symbols"
  readelf --version-info -W "$plugin" | sed -n '/\.gnu\.version_r/,$ s/.*Name: \([A-Za-z_]*_[0-9.]*\).*/(needed)@\1/p'
} | sed -n 's/^\([^@]*\)@\{1,2\}\([A-Za-z_]*\)_\([0-9.]*\).*/\2 \3 \1/p')
foreign=$(awk '$1 != "GLIBC" { print $1 "_" $2 }' <<<"$versions" | sort -u | tr '\n' ' ')
[[ -z $foreign ]] || fail "references symbol versions other than GLIBC: $foreign"
newest=$(awk '$1 == "GLIBC" { print $2 }' <<<"$versions" | sort -V | tail -n 1)
# A stable sort by version puts a marker given last at the floor after the
# floor's own symbols: what follows it is newer.
above=$( { awk '$1 == "GLIBC" { print $2, $3 }' <<<"$versions"; echo "$floor ="; } |
  sort -V -s -k1,1 | awk 'seen { print $2 "@GLIBC_" $1 } $2 == "=" { seen = 1 }' | sort -u | tr '\n' ' ')
[[ -z $above ]] || fail "needs glibc newer than $floor: $above"
finite=$(awk '$7 == "UND" { print $8 }' <<<"$symbols" | grep -E '^__[a-z0-9]+_finite' || true)
[[ -z $finite ]] || fail "fast-math symbols referenced: $finite"

needed=$(readelf -d -W "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $needed; do
  case $library in
    libc.so.6 | libm.so.6 | "$loader") ;;
    *) fail "depends on $library (only libc.so.6, libm.so.6 and $loader are allowed)" ;;
  esac
done

if [[ ! -f $commands ]]; then
  fail "no compile commands at $commands"
else
  # One pass: a subprocess per command would take half a minute on a busy machine.
  problems=$(awk '
    /"command":/ {
      compiled++
      source = "?"
      if (match($0, / -c [^ "]+/)) source = substr($0, RSTART + 4, RLENGTH - 4)
      contract = "no -ffp-contract"  # the last one wins
      rest = $0
      while (match(rest, /-ffp-contract=[a-z]+/)) {
        contract = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH)
      }
      if (contract != "-ffp-contract=off") print source ": compiled with " contract
      if ($0 ~ /[ "](-ffast-math|-Ofast|-funsafe-math-optimizations|-ffinite-math-only|-fassociative-math|-freciprocal-math)([ "]|$)/)
        print source ": compiled with fast-math flags"
    }
    END { if (compiled == 0) print "no compile commands found" }' "$commands")
  while IFS= read -r problem; do
    [[ -z $problem ]] || fail "$problem"
  done <<<"$problems"
fi

echo "plug-in:  $plugin ($arch)"
echo "exports:  $(tr '\n' ';' <<<"${exported:-none}" | sed 's/;$//; s/;/; /g')"
echo "needs:    $(paste -sd ' ' <<<"$needed")"
echo "glibc:    newest GLIBC_${newest:-(none)}, floor $floor"
echo "compiled: $(grep -c '"command":' "$commands" 2>/dev/null || echo 0) objects checked for -ffp-contract=off"
if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
