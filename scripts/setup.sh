#!/usr/bin/env bash
# Installs the Debian packages the build, the game, the tests and the benchmarks need,
# but only those that are missing. Safe to run again.
set -euo pipefail
PACKAGES=(
  cmake make g++ pkg-config python3
  zlib1g-dev libsdl2-dev libopenmpt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-gfx-dev
  clang libclang-rt-14-dev
  zip
  xvfb
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
