#!/usr/bin/env bash
# Builds the game and starts it in a window on the demo data in build/demo, the player's
# folder: a rebuild refreshes its data files and keeps its saves ("savegame/"), settings
# ("settings.ini") and screen orientation ("orient.dat"). The tests never use it; they copy
# build/demo-pristine. Extra arguments go to dunmar (for example --scale 3, --device NAME,
# --fullscreen, --mute).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# The window needs a desktop session. Without one, stop before installing and building, with
# what dunmar itself says and its exit code: it asks SDL for an X11 display, a Wayland
# compositor (only with a run-time folder, XDG_RUNTIME_DIR, or a socket named by its full
# path) or the console's graphics device, and refuses SDL's drivers that show nothing.
# A driver named in SDL_VIDEODRIVER is left to dunmar.
has_display() {
  [ -n "${SDL_VIDEODRIVER:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] && return 0
  local runtime=""
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ "${XDG_RUNTIME_DIR:0:1}" = "/" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
    runtime="$XDG_RUNTIME_DIR"
  fi
  case "${WAYLAND_DISPLAY:-}" in
    /*) return 0 ;;
    "") [ -n "$runtime" ] && [ -S "$runtime/wayland-0" ] && return 0 ;;
    *) [ -n "$runtime" ] && return 0 ;;
  esac
  local card
  for card in /dev/dri/card*; do
    [ -r "$card" ] && [ -w "$card" ] && return 0
  done
  NO_DISPLAY_RUNTIME="$runtime"
  return 1
}
if ! has_display; then
  if [ -n "$NO_DISPLAY_RUNTIME" ]; then
    echo "dunmar: no display to open a window on (SDL offers only its \"offscreen\" driver, which shows nothing); --headless runs the game without a window, or set SDL_VIDEODRIVER=offscreen to use that driver anyway" >&2
  else
    echo "dunmar: cannot open a window: x11,kmsdrm not available (no display? --headless runs the game without a window)" >&2
  fi
  echo "play.sh: the window needs a desktop session; without one, set up and build with scripts/setup.sh and scripts/build.sh build, then play headless: build/dunmar --root build/demo --headless --script FILE (see \"Running the game\" in README.md)" >&2
  exit 1
fi

"$here/scripts/setup.sh"
TARGETS="dunmar demo" "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release
exec "$here/build/dunmar" --root "$here/build/demo" "$@"
