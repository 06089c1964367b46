#!/usr/bin/env bash
# Builds Seltra, starts a private ngIRCd on a free loopback port and starts
# Seltra connected to it, with its files in ./demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr

# A free port: the first one from 16667 on that nothing answers.
port=16667
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
conf="$build/ngircd"
"$root/scripts/ngircd-config.sh" "$conf" "$port"
ngircd -n -f "$conf/ngircd.conf" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

export SELTR_HOME="$root/demo"
mkdir -p "$SELTR_HOME"
echo "IRC server: 127.0.0.1:$port   Seltra's files: $SELTR_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Seltra under Xvfb."
  xvfb-run -a "$build/src/app/seltr" "irc://127.0.0.1:$port" "$@"
else
  "$build/src/app/seltr" "irc://127.0.0.1:$port" "$@"
fi
