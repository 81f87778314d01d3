#!/usr/bin/env bash
# Start-up of poem-tiles beside a minimal SDL2 + SDL_ttf program (pt_bench_minimal) that
# opens the same window and draws one Chinese label with the same font, and beside the same
# program streaming the game's music once its first frame is up (as the game starts its
# sound), all under SDL's dummy video driver (software renderer) and the dummy audio driver.
#
# For each run it measures
#   - exec to first frame: from the monotonic clock noted by pt_bench_launch just before
#     it executes the program, to the monotonic time in the program's own log line
#     "first frame presented (monotonic ... ms)";
#   - peak resident memory: "Maximum resident set size" from /usr/bin/time -v.
# Runs alternate between the programs; medians are printed with the ratios game / minimal
# with music (the target: at most 1.3 for both figures) and game / minimal.
#
# The launch runs last 30 frames (about 2.9 s of game time: the first screen). The game
# holds back until the end of its start-up (3 s of game time, then a still frame) what
# the first screen does not need: libcurl and the version check, and decoding the sound
# effects. So that what comes then is seen too, the game is also run for 45 frames, past
# that end, and its peak resident memory printed (no target).
#
# Usage: bench/startup/run.sh [BUILD_DIR] [RUNS]   (defaults: build/bench, 7)
# Without BUILD_DIR the bench preset (Release) is configured and built first.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-}
runs=${2:-7}
if [ -z "$build" ]; then
  build=build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j5 --target poem-tiles pt_bench_minimal pt_bench_launch >/dev/null
fi
game=$build/poem-tiles
minimal=$build/bench/pt_bench_minimal
launch=$build/bench/pt_bench_launch
for f in "$game" "$minimal" "$launch"; do
  [ -x "$f" ] || { echo "missing $f (build the bench preset)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export POEM_TILES_PREFS_DIR="$tmp/prefs"
export POEM_TILES_LOCAL_SERVER=  # start-up without a leaderboard server beside it
unset PT_LOG
size=1280x720
frames=30
after_frames=45

# measure NAME COMMAND...  -> appends "ms kb" to $tmp/NAME
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$tmp/time.txt" "$launch" "$@" >/dev/null 2>"$tmp/err.txt" || {
    cat "$tmp/err.txt" >&2
    echo "$name failed" >&2
    exit 1
  }
  awk -v name="$name" '
    /exec at/ { for (i = 1; i <= NF; i++) if ($i == "at") start = $(i + 1) }
    /first frame presented \(monotonic/ { s = $0; sub(/.*monotonic /, "", s); sub(/ ms.*/, "", s); first = s }
    END { if (start == "" || first == "") { print "no timing from " name > "/dev/stderr"; exit 1 }
          printf "%.3f ", first - start }' "$tmp/err.txt" >>"$tmp/$name"
  awk '/Maximum resident set size/ { print $NF }' "$tmp/time.txt" >>"$tmp/$name"
  grep -h 'startup:\|audio: open\|version:' "$tmp/err.txt" | sed 's/^INFO: //' >"$tmp/$name.phases" || true
}

for ((i = 0; i < runs; i++)); do
  measure game "$game" --log --size "$size" --frames "$frames" --seed 1
  measure minimal "$minimal" --size "$size" --frames "$frames"
  measure music "$minimal" --size "$size" --frames "$frames" --music assets/sounds/music.ogg
  if grep -q 'startup: over' "$tmp/game.phases"; then
    echo "poem-tiles ended its start-up within the $frames frames: the launch figures include it" >&2
  fi
  measure after "$game" --log --size "$size" --frames "$after_frames" --seed 1
done

median() {  # median COLUMN FILE
  sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
g_ms=$(median 1 "$tmp/game"); g_kb=$(median 2 "$tmp/game")
m_ms=$(median 1 "$tmp/minimal"); m_kb=$(median 2 "$tmp/minimal")
u_ms=$(median 1 "$tmp/music"); u_kb=$(median 2 "$tmp/music")
a_kb=$(median 2 "$tmp/after")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a / b <= 1.3) ? "met" : "NOT met" }'; }

echo "Start-up under SDL_VIDEODRIVER=dummy, window $size, $runs runs each (medians)"
printf '%-34s %14s %14s\n' "" "first frame" "peak RSS"
printf '%-34s %11.1f ms %11.1f MB\n' "poem-tiles" "$g_ms" "$(echo "$g_kb" | awk '{ print $1 / 1024 }')"
printf '%-34s %11.1f ms %11.1f MB\n' "pt_bench_minimal --music" "$u_ms" "$(echo "$u_kb" | awk '{ print $1 / 1024 }')"
printf '%-34s %11.1f ms %11.1f MB\n' "pt_bench_minimal" "$m_ms" "$(echo "$m_kb" | awk '{ print $1 / 1024 }')"
printf '%-34s %14s %14s   (target: at most 1.30x)\n' "poem-tiles / minimal with music" "$(ratio "$g_ms" "$u_ms")" "$(ratio "$g_kb" "$u_kb")"
printf '%-34s %14s %14s\n' "" "$(verdict "$g_ms" "$u_ms")" "$(verdict "$g_kb" "$u_kb")"
printf '%-34s %14s %14s\n' "poem-tiles / minimal" "$(ratio "$g_ms" "$m_ms")" "$(ratio "$g_kb" "$m_kb")"
if [ -s "$tmp/game.phases" ]; then
  echo "poem-tiles, last run, from its log:"
  sed 's/^/  /' "$tmp/game.phases"
fi
echo
echo "After the start-up ($after_frames frames): libcurl loaded, the version check asked, the sound effects decoded"
printf '%-34s %14s %11.1f MB   %s the minimal with music (no target)\n' "poem-tiles" "" \
  "$(echo "$a_kb" | awk '{ print $1 / 1024 }')" "$(ratio "$a_kb" "$u_kb")"
if [ -s "$tmp/after.phases" ]; then
  echo "poem-tiles, last such run, from its log:"
  sed 's/^/  /' "$tmp/after.phases"
fi
echo "all runs (ms kB):"
paste -d' ' <(sed 's/^/game /' "$tmp/game") <(sed 's/^/music /' "$tmp/music") <(sed 's/^/minimal /' "$tmp/minimal") \
  <(sed 's/^/after /' "$tmp/after")
