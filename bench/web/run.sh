#!/usr/bin/env bash
# Builds the browser version and the desktop game, serves the site with the leaderboard
# service on loopback and prints the browser figures (bench.js).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
SITE=$(scripts/web/build.sh 2>/dev/null | tail -1)
cmake --preset release >/dev/null
cmake --build --preset release --target poem-tiles poem-tiles-server -j5 >/dev/null
(cd tests/web && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
DATA=$(mktemp -d)
# The server serves a copy of the build, into which the deploy figures put later builds:
# the same sources built again, and one file changed: the game's code (the wasm with one more custom
# section, as any change to the code gives a new wasm).
cp -a "$SITE" "$DATA/site"
mkdir "$DATA/code"
cp "$SITE/../poem-tiles.js" "$SITE/../poem-tiles.wasm" "$SITE/../poem-tiles.data" "$DATA/code/"
/usr/bin/python3 -c '
import sys
name, payload = b"pt-bench", b"a later build"
body = bytes([len(name)]) + name + payload
with open(sys.argv[1], "ab") as f:
    f.write(bytes([0, len(body)]) + body)
' "$DATA/code/poem-tiles.wasm"
/usr/bin/python3 scripts/web/make_site.py --page web --build "$SITE/.." --stage "$SITE/../web-stage" --out "$DATA/same" >/dev/null
/usr/bin/python3 scripts/web/make_site.py --page web --build "$DATA/code" --stage "$SITE/../web-stage" --out "$DATA/code-site" >/dev/null
scripts/web/serve.sh "$DATA/site" "$PORT" "$DATA/db" build/release/server/poem-tiles-server >"$DATA/server.log" 2>&1 &
serve=$!
trap 'kill $serve 2>/dev/null || true; wait $serve 2>/dev/null || true; rm -rf "$DATA"' EXIT
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/index.html" && break; sleep 0.1; done
PT_BENCH_SERVED="$DATA/site" PT_BENCH_FIRST="$SITE" \
  PT_BENCH_DEPLOYS="the same sources built again=$DATA/same;one file changed (the game's code)=$DATA/code-site" \
  node bench/web/bench.js "http://127.0.0.1:$PORT/" build/release/poem-tiles
