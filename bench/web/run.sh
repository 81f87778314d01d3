#!/usr/bin/env bash
# Builds the browser version and the desktop game, serves the site with the leaderboard
# service on loopback and prints the browser figures (bench.js).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
SITE=$(scripts/web/build.sh 2>/dev/null | tail -1)
cmake --preset release >/dev/null
cmake --build --preset release --target poem-tiles poem-tiles-server -j6 >/dev/null
(cd tests/web && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
DATA=$(mktemp -d)
scripts/web/serve.sh "$SITE" "$PORT" "$DATA/db" build/release/server/poem-tiles-server >"$DATA/server.log" 2>&1 &
serve=$!
trap 'kill $serve 2>/dev/null || true; wait $serve 2>/dev/null || true; rm -rf "$DATA"' EXIT
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/index.html" && break; sleep 0.1; done
node bench/web/bench.js "http://127.0.0.1:$PORT/" build/release/poem-tiles
