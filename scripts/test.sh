#!/usr/bin/env bash
# Builds and runs every test. SANITIZE=1 uses the address/undefined-sanitizer build in
# build-asan/; otherwise build/. WERROR=1 turns warnings into errors. DIRTY_PLAY_FOLDER=1
# first plays a game in the build's player folder (build/demo: saves, settings, turned screen).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
# Release without debug information keeps the two CI builds within minutes on two cores.
opts=(-DCMAKE_BUILD_TYPE=Release)
dir="$here/build"
if [ "${SANITIZE:-0}" = "1" ]; then
  dir="$here/build-asan"
  opts+=(-DGRANARY_SANITIZE=ON -DGRANARY_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
fi
if [ "${WERROR:-0}" = "1" ]; then opts+=(-DGRANARY_WERROR=ON); fi
"$here/scripts/build.sh" "$dir" "${opts[@]}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
if [ "${DIRTY_PLAY_FOLDER:-0}" = "1" ]; then
  # The tests take the generator's untouched output: a played build/demo changes nothing.
  "$here/scripts/dirty_play_folder.sh" "$dir"
fi
cd "$dir"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
if [ "${SANITIZE:-0}" != "1" ] && [ -x "$dir/bench/granary_bench" ]; then
  # Benchmarks only have to run; they never gate on a time. Their output (and the
  # library's notes on the machine) is shown only when the run fails.
  bench_log="$dir/bench-smoke.log"
  if ! "$dir/bench/granary_bench" --benchmark_min_time=0.01 >"$bench_log" 2>&1; then
    echo "benchmark smoke run failed; its output:" >&2
    cat "$bench_log" >&2
    exit 1
  fi
fi
