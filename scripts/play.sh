#!/usr/bin/env bash
# Builds the game and starts it in a window on the demo data in build/demo, the player's
# folder: a rebuild refreshes its data files and keeps its saves ("savegame/"), settings
# ("settings.ini") and screen orientation ("orient.dat"). The tests never use it; they copy
# build/demo-pristine. Extra arguments go to dunmar (for example --scale 3, --device NAME,
# --fullscreen, --mute).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
TARGETS="dunmar demo" "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release
exec "$here/build/dunmar" --root "$here/build/demo" "$@"
