#!/usr/bin/env bash
# The whole program under the reference flood: a release build of seltr,
# shown under Xvfb with the channel logged, takes the channel flood of
# floodserver.py on loopback; the server prints lines per second, CPU and
# memory of the client. Usage: bench/flood_program.sh [LINES] [extra
# floodserver arguments]. SELTR_CORE pins the client to a core (default 2),
# SELTR_LOG=0 runs without the channel log, SELTR_SCROLLBACK_MB sets the
# scrollback budget of all windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-100000}
shift || true
flood="$root/../shared/bench/floodserver.py"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF \
  -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
port=16767
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
mkdir -p "$work/home"
{
  echo "[UserInfo]"
  echo "Nick=flooded"
  echo "[Options]"
  echo "HideMain=0"
  echo "MinimizeMain=0"
  [ -n "${SELTR_SCROLLBACK_MB:-}" ] && echo "ScrollbackMB=$SELTR_SCROLLBACK_MB"
  echo "[Options\\Log]"
  echo "LogChan=${SELTR_LOG:-1}"
} > "$work/home/seltr.ini"
# The bench channel is joined as soon as the server has registered us.
printf 'chan #bench\r\njoin auto\r\n' > "$work/home/channels.txt"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
sleep 0.5
python3 "$flood" --port "$port" --lines "$lines" --cache-dir "$root/build/flood-cache" \
  --ready-file "$work/ready" --label seltr "$@" &
server=$!
while [ ! -e "$work/ready" ]; do sleep 0.1; done
DISPLAY=$display SELTR_HOME="$work/home" taskset -c "${SELTR_CORE:-2}" \
  "$build/src/app/seltr" "irc://127.0.0.1:$port" >/dev/null 2>&1 &
wait $server
