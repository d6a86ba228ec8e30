# Sourced by the window scripts (check_window.sh, measure_window.sh): installs the X
# tools, builds the game when missing, and starts a virtual X server of the given size
# with a run-time folder of its own. Sets here, dunmar, work, xvfb_pid, game_pid, DISPLAY
# and XDG_RUNTIME_DIR; the caller's EXIT trap `window_cleanup` stops both and removes the
# work folder.
#   window_env NAME WIDTHxHEIGHT
window_env() {
  local name="$1" size="$2"
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  GRANARY_XTOOLS=1 "$here/scripts/setup.sh"
  dunmar="${DUNMAR:-$here/build/dunmar}"
  if [ ! -x "$dunmar" ] || [ ! -d "$here/build/demo-pristine" ]; then
    TARGETS="dunmar demo" "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release
  fi
  work="$(mktemp -d "${TMPDIR:-/tmp}/granary-$name.XXXXXX")"
  xvfb_pid=""
  game_pid=""
  trap window_cleanup EXIT
  # Xvfb picks a free display number and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    echo "$name: Xvfb did not start; its log:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$work/display")"
  # A run-time folder of our own: a game that someone else runs on this machine is not
  # taken for ours (the single-instance check), nor is ours for theirs.
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

window_cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
