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
  appstream desktop-file-utils
  # The notification tests run a private session bus.
  dbus-daemon
  # What the other IRC servers of the interoperability tests need beside
  # the machine's libraries (they are unpacked, not installed: see
  # fetch-servers.sh).
  m4 libboost-locale1.74.0
)
# The keyword benchmark's reference; Debian has it for x86 only.
if [ "$(dpkg --print-architecture)" = amd64 ]; then packages+=(libhyperscan-dev); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# Debian's ngircd package starts a system-wide IRC server at once and at
# every boot, listening on every address of the machine. Seltra's tests and
# run.sh start private servers of their own: the system's is stopped and
# disabled, so that installing these packages opens nothing to the network.
# A machine without an init system (a container) starts no service.
quiet_system_ngircd() {
  dpkg-query -W -f='${Status}' ngircd 2>/dev/null | grep -q "install ok installed" || return 0
  if [ -d /run/systemd/system ]; then
    if systemctl is-enabled --quiet ngircd.service 2>/dev/null ||
      systemctl is-active --quiet ngircd.service 2>/dev/null; then
      $sudo systemctl disable --now --quiet ngircd.service
      echo "Stopped and disabled the system's ngircd service: Seltra starts private servers of its own."
    fi
  elif [ "$(cat /proc/1/comm 2>/dev/null)" = init ] && ls /etc/rc[2-5].d/S*ngircd >/dev/null 2>&1; then
    $sudo /etc/init.d/ngircd stop >/dev/null 2>&1 || true
    $sudo update-rc.d ngircd disable >/dev/null 2>&1
    echo "Stopped and disabled the system's ngircd service: Seltra starts private servers of its own."
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
quiet_system_ngircd
# The other IRC servers, bouncer and services the interoperability tests run,
# unpacked from Debian's packages (never installed, so no service starts).
"$(dirname "$0")/fetch-servers.sh"
