#!/usr/bin/env bash
# Joined in a second: builds a release seltr, then times from start to the
# first and the tenth of ten autojoined channels beside WeeChat against a
# private ngIRCd (bench/join_time.py). Usage: bench/join_time.sh [RUNS].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF \
  -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" --target seltr -j "${SELTR_JOBS:-4}" >/dev/null
exec python3 "$root/bench/join_time.py" "$build/src/app/seltr" "${1:-5}"
