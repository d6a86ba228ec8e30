#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds into DIR.
# TARGETS="a b" builds only those targets; JOBS sets the parallelism; GRANARY_CCACHE=1
# compiles through ccache.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
jobs="${JOBS:-$(nproc)}"
launch=()
if [ "${GRANARY_CCACHE:-0}" = "1" ]; then
  # One cache for every work tree: paths below the base folder are hashed relative.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR=1
  launch=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$dir" "${launch[@]}" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
