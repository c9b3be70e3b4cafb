#!/usr/bin/env bash
# lilv's lv2apply runs the LV2 plug-in over a sound file, and the result must
# equal tovikelst-render's run of the VST 2 plug-in over the same file with
# the same settings, sample for sample. lv2apply finds the bundle through
# LV2_PATH (the build keeps it as an install would: DIR/tovikelst.lv2/),
# offers the plug-in no urid:map and so no tempo, runs one frame per block,
# and writes the input's format: a 32-bit float WAV in, one out. The render
# tool runs without --tempo (its host then reports none) and with --tail 0,
# so both give exactly the input's length; the samples are compared raw.
# Also what the README tells of lilv's tools: lv2apply offers no presets, and
# LV2_PATH must be absolute (with a relative one lv2ls, lv2info and lv2apply
# crash).
# usage: check_lv2apply.sh RENDER_TOOL VST_PLUGIN LV2_DIRECTORY
set -uo pipefail

render=$1
plugin=$2
lv2dir=$3
uri="urn:kalve-murdo:tovi-kelst"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in lv2apply sox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (make deps)"; exit 1; }
done

# A plucked chord, then silence for the echoes to ring into.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" synth 0.3 pluck 220 pluck 330 pad 0 0.9 ||
  { echo "FAIL: sox cannot make the input"; exit 1; }

# name | lv2apply controls | tovikelst-render settings
cases=(
  "defaults||"
  "quarter, long feedback|-c time 6 -c fb 90 -c age 80|--set Time=1/4 --set Feedback=90 --set Age=80"
  "slap, quiet, no duck|-c time 0 -c vol -12.5 -c duck 0 -c mix 65|--set Time=Slap --set Volume=-12.5 --set Duck=0 --set Mix=65"
  "beyond the ranges|-c fb 500 -c vol -90 -c wobble -5|--set Feedback=500 --set Volume=-90 --set Wobble=-5"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name controls settings <<<"$entry"
  # shellcheck disable=SC2086 # the option lists split on blanks
  if ! LV2_PATH=$lv2dir lv2apply -i "$work/in.wav" -o "$work/lv2.wav" $controls "$uri" >"$work/lv2.log" 2>&1; then
    echo "FAIL: $name: lv2apply fails:"; sed 's/^/  /' "$work/lv2.log"; failures=$((failures + 1)); continue
  fi
  # shellcheck disable=SC2086
  if ! "$render" "$work/in.wav" "$work/vst.wav" --plugin "$plugin" $settings --tail 0 --format wav32f \
      >"$work/vst.log" 2>&1; then
    echo "FAIL: $name: tovikelst-render fails:"; sed 's/^/  /' "$work/vst.log"; failures=$((failures + 1)); continue
  fi
  if ! { sox -V1 "$work/lv2.wav" -t f32 "$work/lv2.raw" && sox -V1 "$work/vst.wav" -t f32 "$work/vst.raw"; }; then
    echo "FAIL: $name: sox cannot read the outputs"; failures=$((failures + 1)); continue
  fi
  if cmp -s "$work/lv2.raw" "$work/vst.raw"; then
    echo "ok: $name ($(( $(stat -c %s "$work/lv2.raw") / 8 )) frames equal)"
  else
    echo "FAIL: $name: lv2apply and tovikelst-render differ: $(cmp "$work/lv2.raw" "$work/vst.raw" 2>&1)"
    failures=$((failures + 1))
  fi
done

if ! lv2apply --help 2>&1 | grep -q -- '-c SYM VAL' || lv2apply --help 2>&1 | grep -qi preset; then
  echo "FAIL: lv2apply's options are not what the README says (controls, no presets):"
  lv2apply --help 2>&1 | sed 's/^/  /'
  failures=$((failures + 1))
fi
listed=$(LV2_PATH=$(realpath "$lv2dir") lv2ls 2>&1) || true
if [[ $listed != *"$uri"* ]]; then
  echo "FAIL: lv2ls with an absolute LV2_PATH does not list $uri: $listed"; failures=$((failures + 1))
fi
for tool in "lv2ls" "lv2info $uri" "lv2apply -i $work/in.wav -o $work/relative.wav $uri"; do
  # shellcheck disable=SC2086 # the command line splits on blanks
  if (cd "$(dirname "$lv2dir")" && LV2_PATH=$(basename "$lv2dir") $tool) >/dev/null 2>&1; then
    echo "FAIL: ${tool%% *} now takes a relative LV2_PATH: the README's warning is out of date"
    failures=$((failures + 1))
  fi
done

if (( failures > 0 )); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases equal bit for bit"
