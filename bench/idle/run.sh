#!/usr/bin/env bash
# CPU of the real game process while nothing happens, in a 1280x720 window under Xvfb
# (clicks by xdotool, as a player's): the menu's title screen, its pull-out menu, its theme
# list and its leaderboard, a one-player game on its Start panel, the same game mid-play
# left untouched (the clock running) and with its pull-out menu open, and a game's result
# (solved by --autoplay). Prints the game's share of one core over SECONDS, and the X
# server's (which does the work of every present), beside the target of below 1 %.
#
# Usage: bench/idle/run.sh [path-to-poem-tiles] [SECONDS]
# (default build/release/poem-tiles, 10 s; build it with `cmake --preset release &&
# cmake --build --preset release`). With IDLE_SHOTS=DIR the screen of each case is saved
# there, to see that the clicks landed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/release/poem-tiles}
seconds=${2:-10}
[ -x "$bin" ] || { echo "no game binary at $bin" >&2; exit 2; }
# Xvfb, xdotool, xdpyinfo and import, installed the way the project installs packages.
# shellcheck source=../../scripts/deps.sh
. "$root/scripts/deps.sh"
pt_install "${PT_BENCH_X_PACKAGES[@]}" || exit 2
work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody holds.
display=
for n in $(seq 71 99); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 2; }
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 1

ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
hz=$(getconf CLK_TCK)

# measure <name>: the game's and the X server's CPU over the next SECONDS.
measure() {
  local g0 x0 g1 x1
  if [ -n "${IDLE_SHOTS:-}" ]; then
    mkdir -p "$IDLE_SHOTS"
    import -window root "$IDLE_SHOTS/$(echo "$1" | tr -c 'a-z0-9\n' '-').png"
  fi
  g0=$(ticks "$game_pid")
  x0=$(ticks "$xvfb_pid")
  sleep "$seconds"
  g1=$(ticks "$game_pid")
  x1=$(ticks "$xvfb_pid")
  awk -v name="$1" -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { p = 100 * g / hz / s
             printf "  %-34s game %5.1f %%   X server %5.1f %%   %s\n", name, p, 100 * x / hz / s,
                    p < 1 ? "below 1 %: met" : "NOT met" }'
}

start() {  # start <options...>
  SDL_AUDIODRIVER=dummy POEM_TILES_PREFS_DIR="$work/prefs" "$bin" --size 1280x720 "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
}

stop() {
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=
}

# Clicks at window pixel x y (the window's top-left corner is the screen's).
click() {
  xdotool mousemove "$1" "$2" click 1
}

echo "Idle CPU of $(basename "$bin") under Xvfb, 1280x720, over $seconds s (share of one core)"

start
sleep 10  # the two opening screens (3 s each), then the menu fades in
measure "menu, title screen"
click 1173 57  # the pull-out menu
sleep 2
measure "menu, pull-out menu open"
click 400 360  # the shade closes it
sleep 2
click 640 560  # Start
sleep 2
click 387 373  # One player
sleep 3
measure "menu, theme list"
click 1173 57  # the pull-out menu
sleep 2
click 1107 260  # Leaderboard
sleep 2
click 240 373  # Easy
sleep 3
measure "menu, leaderboard"
stop

start --scene Game --theme 0 --poem 0 --level 0
sleep 6  # loading, then the Start panel
measure "game, Start panel"
click 640 607  # Start
sleep 3  # the cover fades out
measure "game, mid-play untouched"
click 87 67  # the game's menu button
sleep 2
measure "game, pull-out menu open"
stop
stop

start --log --scene Game --theme 0 --poem 0 --level 0 --autoplay
for _ in $(seq 120); do grep -q "autoplay: result reached" "$work/game.log" && break; sleep 0.5; done
grep -q "autoplay: result reached" "$work/game.log" || { echo "the autoplayed game never reached its result" >&2; exit 1; }
sleep 3  # the result card's fade
measure "game, result"
stop
