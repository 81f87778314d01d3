#!/usr/bin/env bash
# run.sh [SERVER] [ARTEFACTS]: builds the browser version, serves it on loopback and plays
# it in Debian's Chromium as a phone (e2e.test.js). Exit 77 (skipped) without emscripten.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SERVER=${1:-}
ARTEFACTS=${2:-$ROOT/build/web/artefacts}
rm -rf "$ARTEFACTS"
if ! command -v emcc >/dev/null || ! command -v emcmake >/dev/null; then
  echo "web: skipped: emscripten is not installed (apt-get install emscripten)"
  exit 77
fi
for tool in node npm chromium curl; do
  command -v $tool >/dev/null || { echo "web: skipped: $tool is not installed (./test installs it)"; exit 77; }
done
mkdir -p "$ARTEFACTS"
if ! SITE=$(bash -x "$ROOT/scripts/web/build.sh" 2>"$ARTEFACTS/build.log" | tail -1) || [ ! -f "$SITE/index.html" ]; then
  echo "web: the browser build failed; from $ARTEFACTS/build.log:"
  grep -v 'warning: declaration shadows' "$ARTEFACTS/build.log" | grep -B3 -A12 -m5 'error' || tail -30 "$ARTEFACTS/build.log"
  exit 1
fi
# The service worker as the build stamped it.
node --check "$SITE/sw.js" || { echo "web: the stamped $SITE/sw.js is not valid JavaScript"; exit 1; }
# The browser build's own floating-point from_chars, under node.
CHECK=$(mktemp -d)
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} em++ -std=c++20 -O1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 \
  -isystem "$ROOT/src/platform/web/compat" "$ROOT/tests/web/charconv_check.cpp" -o "$CHECK/check.js"
node "$CHECK/check.js"
rm -rf "$CHECK"
cd "$ROOT/tests/web"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
DATA=$(mktemp -d)
# The server serves a copy of the build, into which the test deploys a later build: the
# same game with one page file changed.
cp -a "$SITE" "$DATA/site"
mkdir "$DATA/page"
cp -a "$ROOT/web/." "$DATA/page/"
printf '\n/* a later build */\n' >>"$DATA/page/page.css"
/usr/bin/python3 "$ROOT/scripts/web/make_site.py" --page "$DATA/page" --build "$SITE/.." --stage "$SITE/../web-stage" \
  --out "$DATA/next" >/dev/null
"$ROOT/scripts/web/serve.sh" "$DATA/site" "$PORT" "$DATA/db" "$SERVER" >"$ARTEFACTS/server.log" 2>&1 &
serve=$!
trap 'kill $serve 2>/dev/null || true; wait $serve 2>/dev/null || true; rm -rf "$DATA"' EXIT
up=false
for _ in $(seq 900); do  # up to 90 s while the server runs
  curl -s -o /dev/null "http://127.0.0.1:$PORT/index.html" && { up=true; break; }
  kill -0 $serve 2>/dev/null || break
  sleep 0.1
done
if ! $up; then
  echo "web: the site never answered on port $PORT; the server's log:"
  cat "$ARTEFACTS/server.log"
  exit 1
fi
echo "web: site $SITE on http://127.0.0.1:$PORT/, screenshots in $ARTEFACTS"
PT_WEB_URL="http://127.0.0.1:$PORT/" PT_WEB_ARTEFACTS="$ARTEFACTS" PT_WEB_SERVED="$DATA/site" PT_WEB_FIRST="$SITE" \
  PT_WEB_NEXT="$DATA/next" node --test e2e.test.js
