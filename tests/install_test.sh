#!/usr/bin/env bash
# make install's and make uninstall's scripts on this build: the install
# writes the expected files under DESTDIR/PREFIX, the uninstall removes
# exactly those and the folders the install made once they are empty (a
# fresh prefix goes entirely), a second uninstall finds nothing to remove,
# and nothing is installed from an unbuilt tree.
# usage: install_test.sh SOURCE_DIR BUILD_DIR VST3_ARCH_FOLDER
set -euo pipefail
source_dir=$1
build=$2
vst3_arch=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

stage=$work/stage
mkdir -p "$stage/usr/local/lib/vst"
touch "$stage/usr/local/lib/vst/other-plugin.so"  # someone else's: must stay
"$source_dir/tools/install.sh" "$build" /usr/local "$stage" >/dev/null
installed=$(cd "$stage" && find . -type f | sort)
expected=$(printf '%s\n' ./usr/local/bin/tovikelst-render ./usr/local/lib/lv2/tovikelst.lv2/manifest.ttl \
  ./usr/local/lib/lv2/tovikelst.lv2/presets.ttl ./usr/local/lib/lv2/tovikelst.lv2/tovikelst.so \
  ./usr/local/lib/lv2/tovikelst.lv2/tovikelst.ttl ./usr/local/lib/vst/other-plugin.so \
  ./usr/local/lib/vst/tovikelst.so "./usr/local/lib/vst3/Tovi Kelst.vst3/Contents/$vst3_arch/Tovi Kelst.so" \
  ./usr/local/share/doc/tovikelst/changelog.gz \
  ./usr/local/share/doc/tovikelst/copyright ./usr/local/share/doc/tovikelst-render/changelog.gz \
  ./usr/local/share/doc/tovikelst-render/copyright ./usr/local/share/man/man1/tovikelst-render.1.gz | sort)
[[ $installed == "$expected" ]] || fail "installed
$installed
expected
$expected"
list=("$build"/installed/*stage%usr%local.txt)
[[ $(stat -c %u "${list[0]}") == $(stat -c %u "$build") ]] || fail "the install's list is not owned like $build"

# Someone else's manual page lands in a folder the install made: that
# folder must stay.
touch "$stage/usr/local/share/man/man1/other.1"
"$source_dir/tools/uninstall.sh" "$build" /usr/local "$stage" >/dev/null
left=$(cd "$stage" && find . | sort)
wanted=$(printf '%s\n' . ./usr ./usr/local ./usr/local/lib ./usr/local/lib/vst ./usr/local/lib/vst/other-plugin.so \
  ./usr/local/share ./usr/local/share/man ./usr/local/share/man/man1 ./usr/local/share/man/man1/other.1 | sort)
[[ $left == "$wanted" ]] || fail "after the uninstall
$left
expected
$wanted"
[[ ! -e ${list[0]} ]] || fail "the uninstall kept its list"

message=$("$source_dir/tools/uninstall.sh" "$build" /usr/local "$stage" 2>&1) ||
  fail "a second uninstall fails: $message"
[[ $message == *"nothing to remove under $stage/usr/local"* ]] || fail "a second uninstall says: $message"

# A fresh prefix, installed twice (the second install finds the folders
# made): the uninstall leaves no trace of it.
fresh=$work/fresh/prefix
"$source_dir/tools/install.sh" "$build" "$fresh" >/dev/null
"$source_dir/tools/install.sh" "$build" "$fresh" >/dev/null
"$source_dir/tools/uninstall.sh" "$build" "$fresh" >/dev/null
[[ ! -e $work/fresh ]] || fail "after the uninstall of a fresh prefix
$(cd "$work" && find fresh | sort)"

mkdir "$work/unbuilt"
if message=$("$source_dir/tools/install.sh" "$work/unbuilt" /usr/local "$work/other" 2>&1); then
  fail "installed from an unbuilt tree"
fi
[[ $message == *"run make first"* ]] || fail "an unbuilt install says: $message"
[[ ! -e $work/other ]] || fail "an unbuilt install wrote files"
echo "install: install, uninstall and the refusals behave"
