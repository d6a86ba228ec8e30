#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds into DIR.
# TARGETS="a b" builds only those targets; JOBS sets the parallelism.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
jobs="${JOBS:-$(nproc)}"
cmake -S "$here" -B "$dir" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
