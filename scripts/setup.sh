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
# GRANARY_CCACHE=1 (developers with several work trees): compile through ccache.
if [ "${GRANARY_CCACHE:-0}" = "1" ]; then PACKAGES+=(ccache); fi
# GRANARY_XTOOLS=1 (checking the window under Xvfb, by hand or with
# scripts/measure_window.sh and scripts/check_window.sh): send keys and read the focus
# (xdotool), take window pictures (xwd) and look at the display (xdpyinfo).
if [ "${GRANARY_XTOOLS:-0}" = "1" ]; then PACKAGES+=(xdotool x11-apps x11-utils); fi
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
# One line says what is installed; apt's own output goes to a log that is shown only
# when something fails.
LOG="${SETUP_LOG:-${TMPDIR:-/tmp}/granary-setup.log}"
echo "setup: installing ${missing[*]} (log: $LOG)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$LOG" 2>&1; then
  echo "setup: installing the packages failed; the end of $LOG:" >&2
  tail -n 40 "$LOG" >&2
  exit 1
fi
