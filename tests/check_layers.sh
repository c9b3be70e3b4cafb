#!/usr/bin/env bash
# Where VST 2 may appear. binding/ speaks it; every other folder of the
# plug-ins (the framework, the effect, each other format) names no VST 2
# record, opcode or callback and includes no header of binding/, with one
# exception: framework/plugin.h keeps the instance's AEffect record, the
# host's callback, the event list receiveEvents takes and the MIDI output
# records, for the VST 2 binding to work through. No folder but binding/
# builds on the binding's library. Likewise LV2 stays in lv2/ and VST 3 in
# vst3/. tests/, tools/ and bench/ are hosts and speak every format freely.
# usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
vst2='\b(AEffect|Vst[A-Z][A-Za-z]*|audioMaster[A-Za-z]*|eff[A-Z][A-Za-z]*|kVst[A-Za-z]*)\b|vst2\.h'
# The kept members of plugin.h, each on its own line.
kept='#include "vst2\.h"|    AEffect\* effect = nullptr;|    audioMasterCallback hostCallback = nullptr;'
kept+='|    VstIntPtr receiveEvents\(const VstEvents\* events\);'
kept+='|    VstMidiEvent midiOutEvents\[kMidiQueueCapacity\] = \{\};'
kept+='|    VstEvent\* midiOutPointers\[kMidiQueueCapacity\] = \{\};'
kept+='|    VstEventsBlock<kMidiQueueCapacity> midiOutBlock = \{\};'
harness='binding|tests|tools|bench|build|cmake'
mapfile -t folders < <(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' |
  grep -vxE "$harness" | sort)
mapfile -t sources < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
failed=0

# Every line naming VST 2, less plugin.h's kept members.
found=$(grep -nE "$vst2" "${sources[@]}" | grep -vxE "framework/plugin\.h:[0-9]+:($kept)" || true)
if [[ -n $found ]]; then
  echo "FAIL: VST 2 names outside binding/ (and not a kept member of framework/plugin.h):"
  echo "$found"
  failed=1
fi
if ! grep -qE "$vst2" framework/plugin.h; then
  echo "FAIL: framework/plugin.h names no VST 2 record any more; update the README and this check"
  failed=1
fi

# Headers of binding/ included from elsewhere (plugin.h's vst2.h is the kept one).
mapfile -t bindingHeaders < <(find binding -name '*.h' -printf '%f\n')
for header in "${bindingHeaders[@]}"; do
  found=$(grep -nF "#include \"$header\"" "${sources[@]}" | grep -vx 'framework/plugin\.h:[0-9]*:#include "vst2\.h"' || true)
  if [[ -n $found ]]; then
    echo "FAIL: binding/$header included outside binding/:"
    echo "$found"
    failed=1
  fi
done

# Each other format's names stay in its own folder, so that a format is one
# folder: LV2's records and headers only in lv2/, our VST 3 declarations only
# in vst3/.
declare -A formatNames=([lv2]='\bLV2_[A-Z][A-Za-z_]*|#include <lv2/'
  [vst3]='vst3_interfaces\.h|\bkzuvst3\b|\bI(PluginFactory[23]?|Component|AudioProcessor|EditController|BStream)\b')
for format in "${!formatNames[@]}"; do
  outside=()
  for source in "${sources[@]}"; do [[ $source == "$format"/* ]] || outside+=("$source"); done
  found=$(grep -nE "${formatNames[$format]}" "${outside[@]}" || true)
  if [[ -n $found ]]; then
    echo "FAIL: $format names outside $format/:"
    echo "$found"
    failed=1
  fi
done

# Only the VST 2 plug-in (top level) links the binding's library.
mapfile -t builds < <(find "${folders[@]}" -name CMakeLists.txt)
if found=$(grep -n 'kzu_binding' "${builds[@]}"); then
  echo "FAIL: built on the VST 2 binding outside binding/:"
  echo "$found"
  failed=1
fi

((failed == 0)) || exit 1
echo "layers: VST 2 only in binding/ and the kept members of framework/plugin.h;" \
  "no binding/ header or library elsewhere; LV2 only in lv2/, VST 3 only in vst3/" \
  "(${folders[*]}: ${#sources[@]} sources checked)"
