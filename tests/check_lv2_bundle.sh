#!/usr/bin/env bash
# The generated LV2 bundle through Debian's LV2 tools: lv2_validate (which
# runs sord_validate against the LV2 vocabularies) must find no error, and
# lv2info, reading the bundle alone through LV2_PATH, must list the plug-in
# with its twelve ports and five presets.
# usage: check_lv2_bundle.sh BUNDLE_DIRECTORY
set -uo pipefail

bundle=${1%/}
uri="urn:kalve-murdo:tovi-kelst"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in lv2_validate lv2info sord_validate; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (make deps)"; exit 1; }
done
[[ -f $bundle/manifest.ttl ]] || { echo "FAIL: no $bundle/manifest.ttl"; exit 1; }

validation=$(lv2_validate "$bundle"/*.ttl 2>&1)
summary=$(grep -E '^Found [0-9]+ errors' <<<"$validation")
echo "lv2_validate: ${summary:-no summary}"
if [[ $summary != "Found 0 errors"* ]] || grep -qE '^(error|warning):' <<<"$validation"; then
  fail "lv2_validate reports problems:"
  grep -E -A3 '^(error|warning):' <<<"$validation" | sed 's/^/  /'
fi

# Only the bundle's directory: the system's own LV2 folders stay out.
info=$(LV2_PATH=$(dirname "$bundle") lv2info "$uri" 2>&1)
status=$?
(( status == 0 )) || fail "lv2info exits with $status"
grep -qE "^\s*Name:\s+Tovi Kelst$" <<<"$info" || fail "lv2info shows no name Tovi Kelst"
ports=$(grep -cE '^\s*Port [0-9]+:' <<<"$info")
(( ports == 12 )) || fail "lv2info lists $ports ports, not 12"
presets=$(sed -n '/Presets:/,/^\s*$/p' <<<"$info" | grep -cE '^\s+Tovi ')
(( presets == 5 )) || fail "lv2info lists $presets presets, not 5"
errors=$(grep -i error <<<"$info") && fail "lv2info reports errors: $errors"
echo "lv2info:      $uri, $ports ports, $presets presets"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
