#!/usr/bin/env bash
# Where VST 2 may appear: the binding speaks it; of the framework only
# plugin.h names its records (the instance's AEffect record, the host's
# callback and the MIDI event storage); no other framework source and no
# source of the effect names a VST 2 record, opcode or callback.
# usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
vst2='\b(AEffect|Vst[A-Z][A-Za-z]*|audioMaster[A-Za-z]*|eff[A-Z][A-Za-z]*|kVst[A-Za-z]*)\b|vst2\.h'
sources=()
for source in framework/*.h framework/*.cpp effect/*.h effect/*.cpp; do
  [[ $source == framework/plugin.h ]] || sources+=("$source")
done
if found=$(grep -nE "$vst2" "${sources[@]}"); then
  echo "FAIL: VST 2 names outside the binding and framework/plugin.h:"
  echo "$found"
  exit 1
fi
if ! grep -qE "$vst2" framework/plugin.h; then
  echo "FAIL: framework/plugin.h names no VST 2 record any more; update the README and this check"
  exit 1
fi
echo "layers: VST 2 only in binding/ and framework/plugin.h (${#sources[@]} other sources checked)"
