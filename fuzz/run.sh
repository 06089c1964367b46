#!/usr/bin/env bash
# Builds the fuzz targets with Clang and libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, and fuzzes each for a while.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#
# FUZZ_FLAGS adds libFuzzer options (FUZZ_FLAGS=-len_control=0: long
# inputs from the start). fuzz/<target>.dict, where there is one, is used.
#
# SECONDS_PER_TARGET defaults to 60; TARGET is a name such as irc_line
# (every target when none is given). Inputs that reach new code collect in
# build/fuzz/work/<target>; an input that crashes, leaks, hangs or fails a
# check is saved into fuzz/corpus/<target>/, where the test command replays
# it from then on. Commit it once the fault is mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true

# Clang and its libFuzzer runtime, when missing.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

build="$root/build/fuzz"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DSELTR_SANITIZE=ON -DSELTR_WERROR=ON \
  -DSELTR_FUZZ_ENGINE=ON -DSELTR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  work="$build/work/$target"
  mkdir -p "$work"
  max_len=4096
  [ "$target" = inbound_core ] && max_len=8192
  extra=(${FUZZ_FLAGS:-})
  [ -f "$root/fuzz/$target.dict" ] && extra+=(-dict="$root/fuzz/$target.dict")
  echo "== $target: $seconds s"
  # The work folder comes first: libFuzzer adds what it finds to the first
  # folder only, and the corpus in the tree stays a handful of seeds.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -print_final_stats=1 "${extra[@]}" -artifact_prefix="$root/fuzz/corpus/$target/" \
      "$work" "$root/fuzz/corpus/$target" 2>"$build/work/$target.log"; then
    failed+=("$target")
  fi
  grep -E '^#[0-9]+ +DONE|^stat::number_of_executed_units|^stat::new_units_added|cov:' \
    "$build/work/$target.log" | tail -n 3 || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "faults found in: ${failed[*]} (inputs in fuzz/corpus/<target>/, logs in $build/work/)"
  exit 1
fi
echo "no faults found"
