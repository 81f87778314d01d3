#!/usr/bin/env bash
# Resident memory of poem-tiles at the menu: the game is started under SDL's dummy video and
# audio drivers with a fresh preferences folder, and after SECONDS (by then the opening is
# over and the menu shown) VmRSS is read from /proc and the game is stopped. Prints one
# line per run and the median; it does not judge.
#
# Usage: bench/startup/menu_rss.sh [BUILD_DIR] [RUNS] [SECONDS] [WxH]
#        (defaults: build/bench, 3, 15, 1280x720)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/bench}
runs=${2:-3}
secs=${3:-15}
size=${4:-1280x720}
game=$build/poem-tiles
[ -x "$game" ] || { echo "missing $game (build the bench preset)" >&2; exit 1; }

values=()
for ((i = 1; i <= runs; i++)); do
  prefs=$(mktemp -d)
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy POEM_TILES_PREFS_DIR=$prefs \
    "$game" --seed 5 --size "$size" >/dev/null 2>&1 &
  pid=$!
  sleep "$secs"
  kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$prefs"
  echo "run $i: menu RSS $kb kB"
  values+=("$kb")
done
median=$(printf '%s\n' "${values[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
echo "median menu RSS: $median kB ($size, ${secs} s after start)"
