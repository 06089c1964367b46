#!/usr/bin/env bash
# Installs what building, running and testing Seltra need on Debian 12, if it
# is missing. Non-interactive; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-multimedia-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ngircd weechat-headless weechat-plugins libsecret-1-dev
  libx11-dev xvfb xauth fonts-ipafont-gothic
  libgnutls28-dev openssl
)
# The keyword benchmark's reference; Debian has it for x86 only.
if [ "$(dpkg --print-architecture)" = amd64 ]; then packages+=(libhyperscan-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
