#!/usr/bin/env bash
# The real game under SDL's dummy video and audio drivers, started straight into the
# one-player game (theme 0, poem 0, Easy), solved by pointer events injected through the
# engine's dispatch (--autoplay), with a screenshot of the result panel.
#
# Usage: game_solve.sh <path-to-poem-tiles> <work-dir>
#
# The frame loop runs on real time, so the run takes about as long as a quick player:
# 3 s of loading, about 0.45 s a tile (more when frames are slow: a drag takes 6 frames),
# then the result panel fades in, at about 11 s. The screenshot is taken at 24 s of game
# time, after the result even on a loaded machine; the log shows the order.
set -euo pipefail

bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export POEM_TILES_PREFS_DIR="$work/prefs"
unset PT_LOG

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

shot="$work/result.png"
log="$work/game.log"
status=0
"$bin" --log --size 1280x720 --seed 11 --frames 4000 --exit-after-screenshots \
  --scene Game --theme 0 --poem 0 --level 0 --autoplay \
  --screenshot-at "24:$shot" >"$work/game.out" 2>"$log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  fail "the game exited with status $status"
fi

grep -q 'launch: scene=Game theme=0 poem=0 level=0' "$log" || { cat "$log" >&2; fail "the launch choices were not applied"; }
grep -q 'scene: Game' "$log" || fail "the game scene was never loaded"
result=$(grep -m1 -o 'result: board=1 time=[0-9]* : [0-9]* correct=[0-9]*%' "$log") ||
  { tail -40 "$log" >&2; fail "no result was reached"; }
[ "${result##*correct=}" = "100%" ] || fail "the autoplayer made mistakes: $result"
grep -q 'autoplay: result reached' "$log" || fail "the autoplayer did not see the result panel"
# Every part was solved by drags: one "End" per tile placed.
drags=$(grep -c 'End[0-9]' "$log" || true)
[ "$drags" -ge 12 ] || fail "only $drags drags ended"

# The screenshot was taken after the result, and has content.
reached=$(grep -m1 -n 'autoplay: result reached' "$log" | cut -d: -f1)
taken=$(grep -m1 -n 'screenshot: .*result.png' "$log" | cut -d: -f1 || true)
[ -n "$taken" ] || fail "no screenshot was logged"
[ "$reached" -lt "$taken" ] || fail "the screenshot was taken before the result"
[ -s "$shot" ] || fail "no screenshot $shot"
[ "$(identify -format '%wx%h' "$shot")" = 1280x720 ] || fail "$shot is not the window size"
colours=$(identify -format '%k' "$shot")
[ "$colours" -ge 64 ] || fail "$shot has only $colours colours"

echo "ok: $result; screenshot $shot"
