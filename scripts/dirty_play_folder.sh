#!/usr/bin/env bash
# Leaves a program folder the way a player leaves it: a game started and saved in slot 1,
# an autosave from closing the window, the screen turned ("orient.dat" = 2), changed
# settings, and copies the player keeps beside them ("save1.dat.backup", "io.ini.before",
# "settings.ini.before"), which a second start must leave as they are. CI runs it on
# build/demo before the tests, which must not notice.
#   scripts/dirty_play_folder.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: dirty_play_folder.sh BUILD_DIR}" && pwd)"
root="$build/demo"
[ -f "$root/data.zip" ] || { echo "dirty_play_folder: no demo data in $root" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# New game with the third portrait, a few steps east, the menu, "Save game", the first slot,
# then the window closes (which leaves the autosave).
cat >"$work/play.txt" <<'SCRIPT'
at 5200 pen down 158 72
at 5250 pen up 158 72
at 5700 pen down 160 100
at 5750 pen up 160 100
at 6000 pen down 158 163
at 6050 pen up 158 163
at 8000 key down 39
at 8600 key up 39
at 9000 key down 27
at 9050 key up 27
at 9600 pen down 158 100
at 9650 pen up 158 100
at 10200 pen down 70 78
at 10250 pen up 70 78
at 12500 close
until 13000
SCRIPT
"$build/dunmar" --headless --mute --root "$root" --script "$work/play.txt" >"$work/out.txt" 2>&1 ||
  { cat "$work/out.txt" >&2; echo "dirty_play_folder: the scripted game failed" >&2; exit 1; }
[ -f "$root/savegame/save1.dat" ] || { echo "dirty_play_folder: no save was written" >&2; exit 1; }
printf '\002\000\000\000' >"$root/orient.dat"
printf '[SETTINGS]\r\nMusicVol = 0\r\nSoundVol = 1\r\nSndQuality = 0\r\nGfxQuality = 1\r\nBrightness = 0\r\nWeatherFx = 0\r\nAutoHeal = 0\r\nAutoEquip = 0\r\nCombatHelp = 1\r\n' >"$root/settings.ini"
cp "$root/savegame/save1.dat" "$root/savegame/save1.dat.backup"
cp "$root/savegame/io.ini" "$root/savegame/io.ini.before"
cp "$root/settings.ini" "$root/settings.ini.before"
printf 'at 5000 close\nuntil 5500\n' >"$work/start.txt"
"$build/dunmar" --headless --mute --root "$root" --script "$work/start.txt" >"$work/out.txt" 2>&1 ||
  { cat "$work/out.txt" >&2; echo "dirty_play_folder: the second start failed" >&2; exit 1; }
cmp -s "$root/savegame/save1.dat" "$root/savegame/save1.dat.backup" &&
  cmp -s "$root/savegame/io.ini" "$root/savegame/io.ini.before" &&
  cmp -s "$root/settings.ini" "$root/settings.ini.before" ||
  { echo "dirty_play_folder: a second start lost or changed a file the player keeps" >&2; exit 1; }
echo "dirty_play_folder: $root now holds saves, turned orientation, changed settings and the player's copies"
