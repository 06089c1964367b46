#!/usr/bin/env bash
# Builds Seltra, starts a private ngIRCd on a free loopback port and starts
# Seltra connected to it and joined to #seltra, with its files in ./demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr

# A private server on a random free port (a fixed one could be another
# program's: a client set for it would join this server).
conf="$build/ngircd"
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null || true' EXIT
for _ in $(seq 20); do
  port=$(shuf -i 20000-60999 -n 1)
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  "$root/scripts/ngircd-config.sh" "$conf" "$port"
  ngircd -n -f "$conf/ngircd.conf" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break 2
    kill -0 $server 2>/dev/null || break
    sleep 0.1
  done
  kill $server 2>/dev/null || true
  server=
done
if [ -z "$server" ]; then
  echo "Could not start the private IRC server (ngircd)." >&2
  exit 1
fi

export SELTR_HOME="$root/demo"
mkdir -p "$SELTR_HOME"
echo "IRC server: 127.0.0.1:$port   Seltra's files: $SELTR_HOME"
# The address names the channel to join once registered.
address="irc://127.0.0.1:$port/#seltra"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run, nothing will be shown."
  xvfb-run -a "$build/src/app/seltr" "$address" "$@"
else
  "$build/src/app/seltr" "$address" "$@"
fi
