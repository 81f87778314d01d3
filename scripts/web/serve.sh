#!/usr/bin/env bash
# serve.sh SITE PORT DATA [SERVER]: serves the browser build's site on 127.0.0.1:PORT in
# the foreground. With SERVER (a poem-tiles-server binary) the leaderboard service serves
# the files next to its API (--web), its database in DATA; a service that does not serve
# the files yet is replaced by a plain static server, and the leaderboard is then absent.
set -euo pipefail
SITE=$1 PORT=$2 DATA=$3 SERVER=${4:-}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ -n "$SERVER" ] && [ -x "$SERVER" ]; then
  mkdir -p "$DATA"
  "$SERVER" --listen "127.0.0.1:$PORT" --data "$DATA" --assets "$ROOT/assets" --web "$SITE" --quiet &
  pid=$!
  trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT INT TERM
  # Up to a minute while it runs: a loaded machine can be slow to start it.
  for _ in $(seq 600); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$PORT/index.html" || true)
    [ "$code" != "000" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if [ "$code" = "200" ]; then
    echo "serve: poem-tiles-server on http://127.0.0.1:$PORT/ (files and leaderboard)" >&2
    wait $pid
    exit $?
  fi
  echo "serve: this poem-tiles-server does not serve the files (GET /index.html: $code); static files only" >&2
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  trap - EXIT INT TERM
fi
cd "$SITE"
exec python3 -m http.server "$PORT" --bind 127.0.0.1
