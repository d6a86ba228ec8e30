#!/usr/bin/env bash
# Measures what the game window costs: starts it under a virtual X server (Xvfb) at
# scale 3 on a copy of the demo data and prints, per run, the share of one core the
# whole process used (all threads, from /proc/PID/stat over a fixed wall interval) and
# its peak resident memory (VmHWM) while
#   walking:  the hero walks a fixed route (xdotool holds the arrow keys),
#   standing: the hero stands still on the same level,
#   menu:     the main menu shows with nothing moving,
# with the main thread's share and the X server's beside the process total. The process
# total is given twice: from the kernel's tick accounting (utime + stime), and from the
# scheduler's run time of each thread (/proc/PID/task/*/schedstat, in nanoseconds), which
# is exact for a process that wakes often for short moments.
#
#   scripts/measure_window.sh [RUNS]      (default 3 runs)
#
# Environment: SECONDS_PER_PHASE (default 8), DUNMAR (default build/dunmar; built when
# missing), and anything SDL or Mesa read (SDL_FRAMEBUFFER_ACCELERATION=1 puts SDL's
# renderer behind the window, SDL_RENDER_DRIVER and LP_NUM_THREADS then choose it), which
# is handed to the game unchanged so settings can be compared. The machine's load is
# printed first: other work on it shows in the figures.
set -euo pipefail
source "$(dirname "$0")/window_env.sh"
window_env measure 1280x1024
runs="${1:-3}"
phase_s="${SECONDS_PER_PHASE:-8}"
tck="$(getconf CLK_TCK)"

# utime + stime of a process (all its threads) or of one thread, in clock ticks.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"; }
# Run time of all threads of a process, in nanoseconds.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }
now() { date +%s.%N; }
peak_mb() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# Starts the game on a fresh copy of the demo data; waits for its window.
start_game() {
  rm -rf "$work/root"
  cp -r "$here/build/demo-pristine" "$work/root"  # the generator's own data, never a played folder
  "$dunmar" --root "$work/root" --scale 3 --mute "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
  if ! window="$(timeout 20 xdotool search --sync --onlyvisible --name "Dunmar" | head -n 1)"; then
    echo "measure: the game window did not appear; the game's output:" >&2
    cat "$work/game.log" >&2
    exit 1
  fi
  # Without a window manager the keyboard follows the pointer: keep it on the window.
  xdotool mousemove --window "$window" 480 360
}

# Closes the game as the window manager would (SIGTERM becomes the window's close) and
# checks that it ended cleanly.
stop_game() {
  kill -TERM "$game_pid"
  local rc=0
  wait "$game_pid" || rc=$?
  game_pid=""
  if [ "$rc" -ne 0 ]; then
    echo "measure: the game ended with $rc; its output:" >&2
    cat "$work/game.log" >&2
    exit 1
  fi
}

# Runs "$@" while measuring the game for the phase; sets cpu, exact, main, xcpu and
# figures (all of them as one column).
measure() {
  local p0 e0 m0 x0 t0 p1 e1 m1 x1 t1
  p0=$(ticks "/proc/$game_pid/stat"); e0=$(run_ns "$game_pid")
  m0=$(ticks "/proc/$game_pid/task/$game_pid/stat"); x0=$(ticks "/proc/$xvfb_pid/stat"); t0=$(now)
  "$@"
  p1=$(ticks "/proc/$game_pid/stat"); e1=$(run_ns "$game_pid")
  m1=$(ticks "/proc/$game_pid/task/$game_pid/stat"); x1=$(ticks "/proc/$xvfb_pid/stat"); t1=$(now)
  read -r cpu exact main xcpu < <(awk -v p="$((p1 - p0))" -v e="$((e1 - e0))" -v m="$((m1 - m0))" \
    -v x="$((x1 - x0))" -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v hz="$tck" \
    'BEGIN { printf "%.1f %.2f %.1f %.1f\n", 100 * p / hz / w, 100 * e / 1e9 / w, 100 * m / hz / w, 100 * x / hz / w }')
  figures="$cpu/$exact ($main) | $xcpu"
}

# The fixed route: along the road to the right and back, twice.
walk_route() {
  local leg
  leg=$(awk -v s="$phase_s" 'BEGIN { print s / 4 }')
  for key in Right Left Right Left; do
    xdotool keydown "$key"
    sleep "$leg"
    xdotool keyup "$key"
  done
}
stand() { sleep "$phase_s"; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "settings: SDL_FRAMEBUFFER_ACCELERATION=${SDL_FRAMEBUFFER_ACCELERATION:-} SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-} LP_NUM_THREADS=${LP_NUM_THREADS:-}"
echo "% of one core over ${phase_s} s: process total from ticks/from run time (main thread) | X server; peak RSS"
printf '%-4s %-26s %-26s %-26s %-10s %-10s\n' run walking standing menu rss-walk rss-menu
all=()
for run in $(seq "$runs"); do
  start_game --start-walking
  sleep 5  # the title hands over to the game screen, which goes straight to walking
  # On the start cell the storyteller asks whose tale to tell: answer with the first.
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  sleep 1
  measure walk_route; walk=$figures; walk_cpu=$cpu; walk_exact=$exact
  sleep 1
  measure stand; still=$figures; still_cpu=$cpu; still_exact=$exact
  rss_walk=$(peak_mb "$game_pid")
  stop_game

  start_game
  sleep 6  # the title sequence ends on the main menu
  measure stand; menu=$figures; menu_cpu=$cpu; menu_exact=$exact
  rss_menu=$(peak_mb "$game_pid")
  stop_game
  printf '%-4s %-26s %-26s %-26s %-10s %-10s\n' "$run" "$walk" "$still" "$menu" "$rss_walk MB" "$rss_menu MB"
  all+=("$walk_cpu $still_cpu $menu_cpu $rss_walk $rss_menu $walk_exact $still_exact $menu_exact")
done
printf '%s\n' "${all[@]}" | awk '
  function med(col,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= NR; i++) v[++n] = row[i, col]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { for (c = 1; c <= 8; c++) row[NR, c] = $c }
  END {
    printf "median of %d: walking %.1f %% (run time %.2f %%), standing %.1f %% (%.2f %%), menu %.1f %% (%.2f %%),\n",
      NR, med(1), med(6), med(2), med(7), med(3), med(8)
    printf "  peak RSS %.1f MB (walking run), %.1f MB (menu run)\n", med(4), med(5)
  }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
