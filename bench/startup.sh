#!/usr/bin/env bash
# Start-up time: from starting a release build of seltr, with a fresh
# program folder and no server, to its main window being shown under Xvfb.
# Prints one figure in milliseconds per run. Usage: bench/startup.sh [RUNS].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
command -v xdotool >/dev/null || apt-get install -y -qq xdotool >/dev/null
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF \
  -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr >/dev/null
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 0.5
for i in $(seq "$runs"); do
  rm -rf "$work/home"; mkdir -p "$work/home"
  start=$(date +%s%N)
  DISPLAY=$display SELTR_HOME="$work/home" "$build/src/app/seltr" >/dev/null 2>&1 &
  pid=$!
  # xdotool's own --sync waits half a second between looks.
  until DISPLAY=$display xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    sleep 0.005
  done
  end=$(date +%s%N)
  echo "run $i: $(( (end - start) / 1000000 )) ms"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
