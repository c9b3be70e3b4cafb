#!/usr/bin/env bash
# Where VST 2 may appear. binding/ speaks it; every other folder of the
# plug-ins (the framework, the effect, each other format) names no VST 2
# record, opcode or callback and includes no header of binding/, with one
# exception: framework/plugin.h keeps the instance's AEffect record, the
# host's callback, the event list receiveEvents takes and the MIDI output
# records, for the VST 2 binding to work through. No folder but binding/
# builds on the binding's library. tests/, tools/ and bench/ are hosts and
# speak VST 2 freely.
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

# Only the VST 2 plug-in (top level) links the binding's library.
mapfile -t builds < <(find "${folders[@]}" -name CMakeLists.txt)
if found=$(grep -n 'kzu_binding' "${builds[@]}"); then
  echo "FAIL: built on the VST 2 binding outside binding/:"
  echo "$found"
  failed=1
fi

((failed == 0)) || exit 1
echo "layers: VST 2 only in binding/ and the kept members of framework/plugin.h;" \
  "no binding/ header or library elsewhere (${folders[*]}: ${#sources[@]} sources checked)"
