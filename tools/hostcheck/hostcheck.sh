#!/usr/bin/env bash
# Checks the native plug-ins in a real host, Ardour 7 (installed when
# missing): Ardour's own VST 2 and VST 3 scanners must read our identity;
# then for the VST 2, the VST 3 and the LV2 plug-in in turn, a headless
# Ardour session must insert it on a stereo track, choose a program (an LV2
# preset), move parameters and save; a second Ardour process must reopen the
# session with the same values and export the track, and the export must
# carry the echo at the delay the session's tempo asks for.
# usage: hostcheck.sh BUILD_DIR
set -uo pipefail

build=${1:?usage: hostcheck.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
plugin=$build/tovikelst.so
bundle=$build/lv2-bundles/tovikelst.lv2
vst3_bundle="$build/vst3-bundles/Tovi Kelst.vst3"
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
vst3_scanner=$ardour_lib/ardour-vst3-scanner

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
  echo "hostcheck: $passed passed, $failed failed"
  (( failed == 0 ))
  exit
}

[[ -f $plugin ]] || { echo "hostcheck: $plugin does not exist; build first"; exit 1; }
[[ -f $bundle/manifest.ttl ]] || { echo "hostcheck: $bundle does not exist; build first"; exit 1; }
[[ -d $vst3_bundle ]] || { echo "hostcheck: $vst3_bundle does not exist; build first"; exit 1; }

# Debian 12's Ardour 7: about 740 MB, installed once.
if [[ ! -x $scanner || ! -x $vst3_scanner ]] || ! command -v ardour7-lua >/dev/null; then
  as_root=()
  (( EUID == 0 )) || as_root=(sudo)
  echo "hostcheck: installing Ardour 7 (about 740 MB)"
  if ! { "${as_root[@]}" apt-get update -qq &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 ardour \
      >/dev/null; }; then
    echo "hostcheck: cannot install Ardour"
    exit 1
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ardour reads LXVST_PATH and VST3_PATH only on its first start in a HOME:
# a fresh one.
export HOME=$work/home
mkdir -p "$HOME" "$work/vst" "$work/vst3" "$work/lv2"
# Folders of their own, so Ardour finds our plug-ins and nothing else (it
# also looks in the usual VST 3 folders, but takes from there only what a
# scanner has already read).
cp "$plugin" "$work/vst/tovikelst.so"
cp -r "$vst3_bundle" "$work/vst3/"
cp -r "$bundle" "$work/lv2/"
# LV2's own vocabulary, without which lilv knows no plug-in class but "Plugin".
ln -s /usr/lib/lv2/core.lv2 "$work/lv2/core.lv2"
# Ardour ignores a scan made within the second the library changed.
sleep 1.1

# --- Ardour's scanners ------------------------------------------------------
# SCANNER reads PLUGIN and must write a cache file, FILES (.v2i, .v3i),
# holding each of the EXPECTED texts. A scanner exits 0 even when it fails:
# its cache file is the verdict.
scan_check() {
  local scanner=$1 plugin=$2 files=$3 cache expected
  shift 3
  LD_LIBRARY_PATH=$ardour_lib "$scanner" -f -v "$plugin" >"$work/scan.log" 2>&1
  cache=$(find "$HOME/.cache/ardour7/vst" -name "$files" 2>/dev/null | head -n 1)
  if [[ -z $cache ]]; then
    fail "$(basename "$scanner") wrote no cache file:"
    cat "$work/scan.log"
    return
  fi
  for expected; do
    if grep -qF "$expected" "$cache"; then
      pass "$(basename "$scanner"): $expected"
    else
      fail "$(basename "$scanner"): no $expected in $(cat "$cache")"
    fi
  done
}
scan_check "$scanner" "$work/vst/tovikelst.so" '*.v2i' 'name="Tovi Kelst"' 'creator="Kalve Murdo"' \
  'id="1265456235"' 'category="Effect"' 'n_inputs="2"' 'n_outputs="2"' 'is_instrument="0"' \
  'can_process_replace="1"'
# The VST 3 class id is the one sessions store: it never changes. The module
# is the library in the folder hosts look for on this architecture.
vst3_uid=DE696F1158130BAFEF2D117B364DDCB5
scan_check "$vst3_scanner" "$work/vst3/Tovi Kelst.vst3" '*.v3i' \
  "module=\"$work/vst3/Tovi Kelst.vst3/Contents/x86_64-linux/Tovi Kelst.so\"" \
  "uid=\"$vst3_uid\"" 'name="Tovi Kelst"' 'vendor="Kalve Murdo"' 'category="Fx|Delay"' 'version="1.1.0"' \
  'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'

# --- a session, built, saved, reopened and exported ---------------------------
export LXVST_PATH=$work/vst VST3_PATH=$work/vst3 LV2_PATH=$work/lv2
export HOSTCHECK_NAME=hostcheck
export HOSTCHECK_PROGRAM="Tovi Quarter" HOSTCHECK_TEMPO=100 HOSTCHECK_SECONDS=6
delay_samples=28800  # a quarter note at 100 BPM and 48 kHz

# Ardour's headless session crashes now and then by itself: up to three tries.
# Each try starts from a clean slate: what a crashed try left is removed.
run_lua() {
  local script=$1 log=$2 done_line=$3 leftover=$4 try
  for try in 1 2 3; do
    rm -rf "$leftover"
    timeout 300 ardour7-lua "$here/$script" >"$log" 2>&1
    grep -q "^hostcheck $done_line" "$log" && return 0
    echo "hostcheck: $script try $try failed:"
    grep -v '^hostcheck ' "$log" | tail -n 5
  done
  return 1
}

# A render counts when Ardour fed the track its input: the export must hold
# the clicks. Whether they echo is the plug-in's business and is not retried.
clicks_in() {
  sox "$1" -t dat - | awk -v rate=48000 -v window=0.9 -f "$here/echo_offsets.awk" |
    awk -v last=$((HOSTCHECK_SECONDS * 48000 - delay_samples - 480)) '$1 < last'
}

# One format: FORMAT (Ardour's plug-in type), SETTINGS (index=value in the
# units Ardour's controls take for it), and the identity, parameters,
# programs (in the order Ardour lists them), Time value and Time labels
# (none: not checked) Ardour must report.
session_check() {
  local format=$1 identity_expected=$3 parameters_expected=$4 programs_expected=$5 time_expected=$6
  local time_labels_expected=${7:-}
  echo "== $format"
  export HOSTCHECK_FORMAT=$format HOSTCHECK_SETTINGS=$2
  export HOSTCHECK_SESSION=$work/session-$format HOSTCHECK_EXPORT=$work/export-$format
  if ! run_lua build_session.lua "$work/build.log" saved "$HOSTCHECK_SESSION"; then
    fail "$format: Ardour could not build the session"
    return
  fi
  grep '^hostcheck ' "$work/build.log" | grep -v '^hostcheck value'
  identity=$(sed -n 's/^hostcheck identity //p' "$work/build.log")
  if [[ $identity == "$identity_expected" ]]; then
    pass "Ardour's plug-in list: $identity"
  else
    fail "Ardour's plug-in list says: $identity"
  fi
  parameters=$(sed -n 's/^hostcheck parameter [0-9]* //p' "$work/build.log" | paste -sd,)
  if [[ $parameters == "$parameters_expected" ]]; then
    pass "parameters: $parameters"
  else
    fail "parameters: $parameters"
  fi
  programs=$(sed -n 's/^hostcheck program \([0-9]* - \)\{0,1\}//p' "$work/build.log" | paste -sd,)
  if [[ $programs == "$programs_expected" ]]; then
    pass "programs: $programs"
  else
    fail "programs: $programs"
  fi
  grep '^hostcheck value' "$work/build.log" | sed 's/^hostcheck value/  set/'
  # "timelabel VALUE READ-BACK LABEL" for each Time label Ardour lists.
  if [[ -n $time_labels_expected ]]; then
    time_labels=$(sed -n 's/^hostcheck timelabel [^ ]* [^ ]* //p' "$work/build.log" | paste -sd,)
    if [[ $time_labels == "$time_labels_expected" ]]; then
      pass "Ardour lists all Time labels: $time_labels"
    else
      fail "Ardour lists the Time labels: $time_labels"
    fi
    unset_labels=$(awk '$1 == "hostcheck" && $2 == "timelabel" && $3 != $4' "$work/build.log")
    if [[ -n $time_labels && -z $unset_labels ]]; then
      pass "Ardour chooses each Time label and reads its value back"
    else
      fail "Time labels Ardour could not choose: ${unset_labels:-none listed}"
    fi
  fi
  time_value=$(sed -n 's/^hostcheck value 1 Time //p' "$work/build.log")
  if [[ $time_value == "$time_expected" ]]; then
    pass "program \"$HOSTCHECK_PROGRAM\" set Time to 1/4"
  else
    fail "program \"$HOSTCHECK_PROGRAM\" left Time at $time_value"
  fi
  offsets=
  for try in 1 2 3; do
    if ! run_lua render_session.lua "$work/render.log" exported "$HOSTCHECK_EXPORT"; then
      fail "$format: Ardour could not reopen and export the session"
      return
    fi
    render=$(find "$HOSTCHECK_EXPORT" -name '*.wav' | head -n 1)
    [[ -n $render ]] && offsets=$(clicks_in "$render")
    (( $(grep -c . <<<"$offsets") >= 2 )) && break
    echo "hostcheck: export try $try holds no input clicks; Ardour fed the track nothing"
  done

  grep '^hostcheck \(reopened\|tempo\)' "$work/render.log"
  if diff <(grep '^hostcheck value' "$work/build.log") <(grep '^hostcheck value' "$work/render.log") >/dev/null; then
    pass "the reopened session has the saved values"
  else
    fail "the reopened session differs:"
    diff <(grep '^hostcheck value' "$work/build.log") <(grep '^hostcheck value' "$work/render.log")
  fi

  # Every click counts, the first one included: the delay starts on the
  # session's tempo.
  echo "$offsets" | awk 'NF { printf "  click at %.3f s, echo %d samples later at %.3f of full scale\n", $1 / 48000, $2, $3 }'
  clicks=$(grep -c . <<<"$offsets")
  late=$(awk -v d=$delay_samples 'NF { e = $2 - d; if (e < 0) e = -e; if (e > 16 || $3 < 0.05) n++ } END { print n + 0 }' <<<"$offsets")
  if (( clicks >= 2 && late == 0 )); then
    pass "the export carries each click's echo a quarter note (0.6 s at 100 BPM) later ($clicks clicks)"
  else
    fail "echoes in the export: $clicks clicks, $late without an echo $delay_samples samples later"
  fi
}

# On top of "Tovi Quarter" (Time 1/4): Feedback 0, Mix 50 %, Wobble 0, Duck 0,
# so every click has exactly one echo, at full level, one quarter note later.
# VST 2 takes normalised values and numbers its programs; VST 3 and LV2
# take the plain values; VST 3 lists its program list in order, LV2 its
# presets by name.
# A VST 3 host also gets the bypass; of the Time list Ardour keeps only
# the nine steps.
effect_parameters="Volume,Time,Feedback,Mix,Age,Wobble,Duck"
session_check LXVST "2=0,3=0.5,5=0,6=0" "Tovi Kelst | Kalve Murdo | 1265456235 | Effect | 2 in 2 out" \
  "$effect_parameters" "Tovi Kelst,Tovi Quarter,Tovi Haze,Tovi Slap,Tovi Dub Out" 0.750000
session_check VST3 "2=0,3=50,5=0,6=0" "Tovi Kelst | Kalve Murdo | $vst3_uid | Fx|Delay | 2 in 2 out" \
  "$effect_parameters,Bypass" "Tovi Kelst,Tovi Quarter,Tovi Haze,Tovi Slap,Tovi Dub Out" 6.000000 "0,1,2,3,4,5,6,7,8"
session_check LV2 "2=0,3=50,5=0,6=0" "Tovi Kelst | Kalve Murdo | urn:kalve-murdo:tovi-kelst | Delay Plugin | 2 in 2 out" \
  "$effect_parameters" "Tovi Dub Out,Tovi Haze,Tovi Kelst,Tovi Quarter,Tovi Slap" 6.000000 \
  "Slap,1/16,Triplet 1/8,1/8,Dotted 1/8,Triplet 1/4,1/4,Dotted 1/4,1/2"
finish
