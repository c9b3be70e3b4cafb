#!/usr/bin/env bash
# Unpacks Debian 11's C library (glibc 2.31) for amd64, arm64 and armhf into
# FOLDER/<arch>, fetched with apt's own client under a private configuration
# (its lists and cache stay in FOLDER; nothing is installed into the system).
# A folder already unpacked is kept, so only a clean build downloads.
# usage: fetch_libc.sh FOLDER
set -euo pipefail

folder=$(realpath -m "$1")
arches=(amd64 arm64 armhf)
# libc6 to run on; libc6-dev to link the test host against the same library.
packages=(libc6 libc6-dev)

missing=()
for arch in "${arches[@]}"; do
  [[ -f $folder/$arch/.unpacked ]] || missing+=("$arch")
done
(( ${#missing[@]} == 0 )) && exit 0

apt=$folder/apt
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/sources" "$apt/preferences.d"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bullseye main" \
  >"$apt/sources/bullseye.list"
: >"$apt/status"
cat >"$apt/apt.conf" <<CONF
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt";
Dir::Cache::archives "$apt/archives";
Dir::Etc::Parts "$apt/parts";
Dir::Etc::SourceList "$apt/sources/bullseye.list";
Dir::Etc::SourceParts "$apt/sources";
Dir::Etc::Preferences "$apt/preferences";
Dir::Etc::PreferencesParts "$apt/preferences.d";
APT::Architecture "amd64";
APT::Architectures { "amd64"; "arm64"; "armhf"; };
APT::Sandbox::User "root";
Acquire::Languages "none";
Debug::NoLocking "true";
CONF
export APT_CONFIG=$apt/apt.conf

apt-get -qq update
for arch in "${missing[@]}"; do
  rm -rf "${folder:?}/$arch"
  mkdir -p "$folder/$arch/debs"
  (cd "$folder/$arch/debs" && apt-get -qq download "${packages[@]/%/:$arch}")
  for deb in "$folder/$arch"/debs/*.deb; do dpkg-deb -x "$deb" "$folder/$arch"; done
  # Only the libraries, the loader and what links against them are used.
  rm -rf "${folder:?}/$arch/debs" "${folder:?}/$arch/usr/share" "${folder:?}/$arch/usr/include"
  # The packages' absolute links would lead out into this machine's own libc.
  while IFS= read -r link; do
    target=$folder/$arch$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$target")" "$link"
  done < <(find "$folder/$arch" -type l -lname '/*')
  touch "$folder/$arch/.unpacked"
done
rm -rf "$apt"
