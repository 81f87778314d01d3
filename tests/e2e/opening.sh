#!/usr/bin/env bash
# The real game under SDL's dummy video and audio drivers: the opening leads to the menu,
# a screenshot of the menu has content and differs from the opening, the music starts
# once the sound device opens after the first frame, and the stored language and music
# switch survive into a second run (which then stays silent).
#
# Usage: opening.sh <path-to-poem-tiles> <work-dir>
#
# Timing: the frame loop runs on real time (animation steps clamped to 0.1 s), capped at 60
# frames a second even under the dummy driver and at 10 while nothing on screen changes, so
# the opening's two screens take their real 3 s each and "7.5 s of game time" is 7.5 s after
# start. --frames is only a safety limit; the runs end after their last screenshot.
set -euo pipefail

bin=$1
# Each run gets its own folder, so runs started at the same time (two people testing in
# one build tree) cannot delete each other's files; the last good run is kept as "latest".
mkdir -p "$2"
work=$(mktemp -d "$2/run.XXXXXX")

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export POEM_TILES_PREFS_DIR="$work/prefs"
unset PT_LOG
prefs="$POEM_TILES_PREFS_DIR/prefs.txt"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Distinct colours in a PNG, and its size.
colours() { identify -format '%k' "$1"; }
size_of() { identify -format '%wx%h' "$1"; }

run() {  # run <name> <extra options...>
  local name=$1
  shift
  local status=0
  "$bin" --log --size 1280x720 --seed 7 --frames 1800 --exit-after-screenshots \
    --screenshot "2:$work/$name-opening.png" --screenshot-at "7.5:$work/$name-menu.png" "$@" \
    >"$work/$name.out" 2>"$work/$name.log" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/$name.log" >&2
    fail "$name: the game exited with status $status"
  fi
}

check_run() {  # check_run <name>
  local name=$1 log="$work/$1.log"
  grep -q 'scene: Opening' "$log" || fail "$name: the opening scene was not logged"
  grep -q 'first frame presented' "$log" || fail "$name: no frame was presented"
  grep -q 'scene: Menu' "$log" || { cat "$log" >&2; fail "$name: the menu was never reached"; }
  local shot
  for shot in opening menu; do
    local png="$work/$name-$shot.png"
    [ -s "$png" ] || fail "$name: no screenshot $png"
    [ "$(size_of "$png")" = 1280x720 ] || fail "$name: $png is $(size_of "$png"), not the window size"
    local n
    n=$(colours "$png")
    [ "$n" -ge 64 ] || fail "$name: $png has only $n colours"
  done
  # The menu is not the opening screen still showing.
  local diff
  diff=$(compare -metric AE "$work/$name-opening.png" "$work/$name-menu.png" null: 2>&1 || true)
  [ "${diff%% *}" -gt 10000 ] 2>/dev/null || fail "$name: the menu looks like the opening ($diff pixels differ)"
}

# First run: no preferences yet; the game stores its defaults.
run first
check_run first
# The sound device opens after the first frame; the music asked for before then plays.
grep -q 'audio: open' "$work/first.log" || fail "first run: the sound device was not opened"
grep -q 'audio: music sounds/music.ogg playing' "$work/first.log" || fail "first run: the music did not start"
[ -f "$prefs" ] || fail "first run left no preferences file"
grep -q '^Music=1$' "$prefs" || fail "first run: Music is not on by default: $(cat "$prefs")"
grep -q '^Lng=0$' "$prefs" || fail "first run: the language is not Chinese by default: $(cat "$prefs")"

# Second run with other stored values: the game must read them, not reset them.
printf 'poem-tiles-prefs 1\nLng=1\nMusic=0\n' >"$prefs"
run second
check_run second
grep -q '^Lng=1$' "$prefs" || fail "second run: the stored language was lost: $(cat "$prefs")"
grep -q '^Music=0$' "$prefs" || fail "second run: the stored music switch was lost: $(cat "$prefs")"
! grep -q 'audio: music' "$work/second.log" || fail "second run: the music played though it is switched off"
# The stored language shows: the opening screen in English differs from the Chinese one.
diff=$(compare -metric AE "$work/first-opening.png" "$work/second-opening.png" null: 2>&1 || true)
[ "${diff%% *}" -gt 5000 ] 2>/dev/null || fail "the opening in English looks like the one in Chinese ($diff pixels differ)"

rm -rf "$2/latest"
mv "$work" "$2/latest" 2>/dev/null && work="$2/latest"
echo "ok: opening to menu twice; screenshots in $work"
