#!/usr/bin/env bash
# Checks that the game window shows what the headless run captures, on every device
# preset: under a virtual X server (Xvfb) it takes screenshots of the window (xwd) and
# compares them with headless captures at the same moments (scripts/compare_window.py):
#   menu    the main menu, at scale 2 (and at scale 3 for the default device);
#   resized the main menu after the window was made 1000 x 800 (the picture must stay
#           at the largest integer scale that fits, centred on black);
#   stylus  a tap of the left button on "New game", at the device pixel the headless run
#           taps, and what the game shows a moment later (also checks that the tap hit).
# Ends each window with SIGTERM (the window's close) and checks that it ended with 0.
#
#   scripts/check_window.sh
set -euo pipefail
source "$(dirname "$0")/window_env.sh"
window_env check 2048x1536

failures=0
fresh_root() {
  rm -rf "$work/root"
  cp -r "$here/build/demo-pristine" "$work/root"  # the generator's own data
}
start_window() {
  fresh_root
  "$dunmar" --root "$work/root" --mute "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
  window="$(timeout 20 xdotool search --sync --onlyvisible --name "Dunmar" | head -n 1)"
}
stop_window() {
  kill -TERM "$game_pid"
  local rc=0
  wait "$game_pid" || rc=$?
  game_pid=""
  if [ "$rc" -ne 0 ]; then
    echo "  closing the window ended with $rc"
    failures=$((failures + 1))
  fi
}
headless() {  # headless DEVICE SCRIPT-TEXT: captures into $work/cap
  fresh_root
  rm -rf "$work/cap"
  printf '%b' "$2" >"$work/script.txt"
  "$dunmar" --root "$work/root" --headless --device "$1" --script "$work/script.txt" --capture "$work/cap" \
    >"$work/headless.log" 2>&1
}
compare() {  # compare LABEL XWD PNG
  local line rc=0
  line="$(python3 "$here/scripts/compare_window.py" "$2" "$3")" || rc=$?
  echo "  $1: $line"
  if [ "$rc" -ne 0 ]; then failures=$((failures + 1)); fi
}

# "New game" on the main menu, as a device pixel of each preset's screen.
declare -A tap=(
  [desktop]="160 72" [qvga-portrait]="72 159" [vga-landscape]="320 144" [vga-portrait]="144 318"
  [square-240]="120 72" [square-320]="160 96" [tall-portrait]="72 159" [probe-transposed]="72 159"
)
for device in desktop qvga-portrait vga-landscape vga-portrait square-240 square-320 tall-portrait probe-transposed; do
  echo "$device"
  read -r tx ty <<<"${tap[$device]}"
  headless "$device" "at 6000 capture menu.png\nat 6000 pen down $tx $ty\nat 6100 pen up $tx $ty\nat 8100 capture tap.png\nuntil 8200\n"
  scales=(2)
  if [ "$device" = desktop ]; then scales=(2 3); fi
  for scale in "${scales[@]}"; do
    start_window --device "$device" --scale "$scale"
    sleep 6
    xwd -silent -id "$window" >"$work/menu.xwd"
    compare "menu, scale $scale" "$work/menu.xwd" "$work/cap/menu.png"
    if [ "$scale" = 2 ]; then
      # The window's corner and scale as the check computes them, for the tap.
      read -r left top s < <(python3 - "$work/menu.xwd" "$work/cap/menu.png" <<'EOF'
import struct, sys
h = struct.unpack('>25I', open(sys.argv[1], 'rb').read()[:100])
p = open(sys.argv[2], 'rb').read()
dw, dh = struct.unpack('>II', p[16:24])
s = max(1, min(h[4] // dw, h[5] // dh))
print((h[4] - dw * s) // 2, (h[5] - dh * s) // 2, s)
EOF
      )
      xdotool mousemove --window "$window" $((left + tx * s + s / 2)) $((top + ty * s + s / 2))
      xdotool mousedown 1
      sleep 0.1
      xdotool mouseup 1
      sleep 2
      xwd -silent -id "$window" >"$work/tap.xwd"
      compare "stylus tap at ($tx, $ty)" "$work/tap.xwd" "$work/cap/tap.png"
      if cmp -s "$work/cap/menu.png" "$work/cap/tap.png"; then
        echo "  the tap hit nothing (the headless picture did not change)"
        failures=$((failures + 1))
      fi
      stop_window
      start_window --device "$device" --scale "$scale"
      sleep 6
      xdotool windowsize --sync "$window" 1000 800
      sleep 1
      xwd -silent -id "$window" >"$work/resized.xwd"
      compare "menu, resized to 1000x800" "$work/resized.xwd" "$work/cap/menu.png"
    fi
    stop_window
  done
done
if [ "$failures" -ne 0 ]; then
  echo "check: $failures failures"
  exit 1
fi
echo "check: the window matches the headless captures on every preset"
