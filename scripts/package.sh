#!/usr/bin/env bash
# Builds the Debian package of Seltra from a Release build in build/package
# and prints its path. Install it with: sudo apt-get install ./build/package/seltr_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

# What packaging needs besides the build: dpkg-shlibdeps (dpkg-dev) and
# file(1), which cpack uses to find the binaries to scan, and appstreamcli.
missing=()
for p in dpkg-dev file appstream; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr

metainfo="$root/src/app/io.github.seltra.seltra.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
if ! grep -q "<release version=\"$version\"" "$metainfo"; then
  echo "package: $metainfo has no <release> for version $version" >&2
  exit 1
fi

# An older version's package would be picked up by seltr_*.deb as well.
rm -f "$build"/seltr_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/seltr_*.deb
