#!/usr/bin/env bash
# Service benchmarks with wrk (figures printed, nothing asserted):
#   1. the query of a full board (10 records on each of two titles) against nginx serving the
#      same reply bytes as a static file, same connections and threads, requests/s and the 99th
#      percentile of both; then random boards (100 titles, 3 levels, all full) against nginx
#      serving each board's reply as its own file; then the query rate while 2,000 uploads a
#      second (PT_BENCH_UPLOAD_RATE) go to random boards beside it;
#   2. durable uploads a second with their 99th percentile, on SQLite and on PostgreSQL;
#   3. the server's memory idle and under load.
# Usage: bench/service/run.sh [SECONDS]   (default 10 s a run; PT_BENCH_THREADS, PT_BENCH_CONNECTIONS)
#   PT_BENCH_SERVER=path: that server binary instead of a fresh release build (to compare two
#   builds run by run); PT_BENCH_QUERIES_ONLY=1: stop after the query figures (part 1).
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-10}
threads=${PT_BENCH_THREADS:-4}
conns=${PT_BENCH_CONNECTIONS:-64}
build=build/bench-service
if [ -n "${PT_BENCH_SERVER:-}" ]; then
  server_bin=$(realpath "$PT_BENCH_SERVER")
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF -DPT_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j6 --target poem-tiles-server >/dev/null
  server_bin=$(pwd)/$build/server/poem-tiles-server
fi

work=$(mktemp -d /tmp/pt-bench-service.XXXXXX)
chmod 755 "$work"  # nginx workers run as another user
pids=()
pg_ctl_cmd=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ ${#pg_ctl_cmd[@]} -gt 0 ] && "${pg_ctl_cmd[@]}" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# The two titles of the full-board query and 98 more for the random boards.
{ printf '靜夜思\n春曉\n'; for i in $(seq -w 1 98); do echo "poem$i"; done; } >"$work/titles.txt"
upload_rate=${PT_BENCH_UPLOAD_RATE:-2000}

# Starts the server with the given store flags; sets port and pid.
start_server() {
  port=$(free_port)
  "$server_bin" --listen 127.0.0.1:"$port" --titles "$work/titles.txt" --rate-limit 0 --max-per-address 0 --quiet --threads "$threads" "$@" \
    >"$work/server.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && return 0; sleep 0.05; done
  echo "server did not start"; cat "$work/server.log"; exit 1
}
# The process's CPU time so far (user and system) in clock ticks.
cpu_ticks() { awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$1/stat"; }
requests_of() { awk '/requests in/ {print $1}' "$1"; }
# CPU microseconds per request: (ticks after - ticks before) / requests of the wrk output.
cpu_us_per() { python3 -c "import os; print(f'{($2 - $1) * 1e6 / os.sysconf(\"SC_CLK_TCK\") / $3:.1f}')"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hwm_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# wrk prints requests/s and the latency distribution; keep the lines that matter.
summary() { grep -E 'Requests/sec|^ +99%|^ +50%|requests in|Non-2xx' | sed 's/^ */    /'; }

cat >"$work/query.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "P1=%E9%9D%9C%E5%A4%9C%E6%80%9D&P2=%E6%98%A5%E6%9B%89&level=1"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
cat >"$work/upload.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local n = 0
request = function()
  n = n + 1
  local body = "poem=%E6%98%A5%E6%9B%89&time=" .. (n % 600) .. "&score=" .. (n % 101) .. "&playerName=bench" .. (n % 1000) .. "&level=" .. (n % 3)
  return wrk.format(nil, nil, nil, body)
end
LUA

# Uploads paced to a rate: each wrk thread keeps its own schedule (args: ms between requests
# of one thread), random title and level from titles.txt.
cat >"$work/paced-upload.lua" <<'LUA'
local ffi = require("ffi")
ffi.cdef[[
typedef struct { long tv_sec; long tv_nsec; } pt_timespec;
int clock_gettime(int clk, pt_timespec *tp);
]]
local ts = ffi.new("pt_timespec")
local function now_ms() ffi.C.clock_gettime(1, ts); return tonumber(ts.tv_sec) * 1000 + tonumber(ts.tv_nsec) / 1e6 end
local interval, nextAt, n = 1, 0, 0
local titles = {}
function init(args)
  interval = tonumber(args[1])
  for line in io.lines(args[2]) do
    titles[#titles + 1] = line:gsub("[^%w]", function(c) return string.format("%%%02X", c:byte()) end)
  end
  math.randomseed(math.floor(now_ms()) + tonumber(tostring({}):match("0x(%x+)") or "0", 16))
end
function delay()
  local t = now_ms()
  if nextAt < t then nextAt = t end
  local d = nextAt - t
  nextAt = nextAt + interval
  return d
end
request = function()
  n = n + 1
  local body = "poem=" .. titles[math.random(#titles)] .. "&time=" .. (n % 600) .. "&score=" .. (n % 101) ..
               "&playerName=paced" .. (n % 1000) .. "&level=" .. math.random(0, 2)
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
LUA
# Queries of random boards: one title on both sides, random title and level (args: titles.txt).
cat >"$work/random-query.lua" <<'LUA'
local titles = {}
function init(args)
  for line in io.lines(args[1]) do
    titles[#titles + 1] = line:gsub("[^%w]", function(c) return string.format("%%%02X", c:byte()) end)
  end
end
request = function()
  local t = titles[math.random(#titles)]
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"},
                    "P1=" .. t .. "&P2=" .. t .. "&level=" .. math.random(0, 2))
end
LUA
# The same boards from nginx: the file board-<line>-<level> holds that board's reply.
cat >"$work/random-file.lua" <<'LUA'
local count = 0
function init(args) for _ in io.lines(args[1]) do count = count + 1 end end
request = function() return wrk.format("GET", "/board-" .. math.random(count) .. "-" .. math.random(0, 2)) end
LUA
# wrk's latencies (850.00us, 1.23ms, 2.00s) in microseconds.
micros() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); print v} else if (v ~ /ms$/) {sub(/ms$/,"",v); print v*1000} else {sub(/s$/,"",v); print v*1000000}}'; }
p99_us() { awk '$1=="99%" {print $2}' "$1" | micros; }
rate_of() { awk '/Requests\/sec/ {print $2}' "$1"; }

echo "== machine: $(nproc) cores; wrk -t$threads -c$conns -d${secs}s; server --threads $threads; nginx worker_processes $threads"

# ---- 1. full-board query vs nginx
start_server --data "$work/sqlite"
echo "server memory idle: $(rss_kb "$pid") kB RSS"
for title in 靜夜思 春曉; do
  for i in $(seq 10); do
    curl -sf --data-urlencode "poem=$title" -d "time=$((30 + i))" -d "score=$((100 - i))" -d "playerName=player$i" -d level=1 \
      "http://127.0.0.1:$port/App/UploadRecord.php" >/dev/null
  done
done
curl -sf -d 'P1=%E9%9D%9C%E5%A4%9C%E6%80%9D&P2=%E6%98%A5%E6%9B%89&level=1' "http://127.0.0.1:$port/App/GetRecord_Game.php" \
  >"$work/reply.txt"
echo "full-board reply: $(wc -c <"$work/reply.txt") bytes, $(grep -o '&Record&' "$work/reply.txt" | wc -l) record markers"
mkdir -p "$work/www" "$work/nginx"
cp "$work/reply.txt" "$work/www/board"
nport=$(free_port)
cat >"$work/nginx/nginx.conf" <<NGX
worker_processes $threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nport;
    location / { root $work/www; default_type "text/plain; charset=utf-8"; }
  }
}
NGX
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=("$!")
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$nport/board" >/dev/null && break; sleep 0.05; done
# The machine is shared: alternate the two, several rounds, and compare the medians.
rounds=${PT_BENCH_ROUNDS:-3}
wrk -t"$threads" -c"$conns" -d1s -s "$work/query.lua" "http://127.0.0.1:$port/App/GetRecord_Game.php" >/dev/null  # warm-up
wrk -t"$threads" -c"$conns" -d1s "http://127.0.0.1:$nport/board" >/dev/null
# The server's CPU time per query is printed beside: on a loaded machine it moves less than
# the rate does.
for r in $(seq "$rounds"); do
  t0=$(cpu_ticks "$pid")
  wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/query.lua" "http://127.0.0.1:$port/App/GetRecord_Game.php" \
    >"$work/wrk-query-$r.txt"
  cpu_us_per "$t0" "$(cpu_ticks "$pid")" "$(requests_of "$work/wrk-query-$r.txt")" >"$work/cpu-query-$r.txt"
  wrk -t"$threads" -c"$conns" -d"${secs}s" --latency "http://127.0.0.1:$nport/board" >"$work/wrk-nginx-$r.txt"
  echo "round $r: server $(awk '/Requests\/sec/ {print $2}' "$work/wrk-query-$r.txt")/s p99 $(awk '$1=="99%" {print $2}' "$work/wrk-query-$r.txt")" \
       "($(cat "$work/cpu-query-$r.txt") us CPU a query); nginx $(awk '/Requests\/sec/ {print $2}' "$work/wrk-nginx-$r.txt")/s p99 $(awk '$1=="99%" {print $2}' "$work/wrk-nginx-$r.txt")"
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours=$(cat "$work"/wrk-query-*.txt | awk '/Requests\/sec/ {print $2}' | median)
theirs=$(cat "$work"/wrk-nginx-*.txt | awk '/Requests\/sec/ {print $2}' | median)
echo "poem-tiles-server, POST full-board query (last round):"
summary <"$work/wrk-query-$rounds.txt"
echo "nginx, GET of the same bytes as a static file (last round):"
summary <"$work/wrk-nginx-$rounds.txt"
echo "median requests/s: server $ours, nginx $theirs; ratio server/nginx: $(python3 -c "print(f'{$ours / $theirs:.2f}')") (target >= 0.8)"
ours99=$(for r in $(seq "$rounds"); do p99_us "$work/wrk-query-$r.txt"; done | median)
theirs99=$(for r in $(seq "$rounds"); do p99_us "$work/wrk-nginx-$r.txt"; done | median)
echo "median p99, one full board: server ${ours99}us, nginx ${theirs99}us; ratio server/nginx: $(python3 -c "print(f'{$ours99 / $theirs99:.2f}')") (target <= 1.5)"
echo "median server CPU a full-board query: $(cat "$work"/cpu-query-*.txt | median) us"

# ---- 1b. random boards: every title and level full, each board's reply also a file for nginx
python3 - "$work/sqlite/records.sqlite3" "$work/titles.txt" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
titles = [t for t in open(sys.argv[2], encoding="utf-8").read().split("\n") if t]
rows = [(t, level, "p%d" % i, 30 + i, 100 - i) for t in titles[2:] for level in range(3) for i in range(10)]
rows += [(t, level, "p%d" % i, 30 + i, 100 - i) for t in titles[:2] for level in (0, 2) for i in range(10)]
db.executemany("INSERT INTO records (poem, level, player_name, time_s, score) VALUES (?, ?, ?, ?, ?)", rows)
db.commit()
PY
line=0
while IFS= read -r title; do
  line=$((line + 1))
  for level in 0 1 2; do
    curl -sf --data-urlencode "P1=$title" --data-urlencode "P2=$title" -d "level=$level" \
      "http://127.0.0.1:$port/App/GetRecord_Game.php" >"$work/www/board-$line-$level"
  done
done <"$work/titles.txt"
echo "random boards: $(cat "$work"/www/board-*-* | grep -o '&Record&' | wc -l) record markers in $(ls "$work"/www/board-*-* | wc -l) boards"
for r in $(seq "$rounds"); do
  wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/random-query.lua" "http://127.0.0.1:$port/App/GetRecord_Game.php" \
    -- "$work/titles.txt" >"$work/wrk-rquery-$r.txt"
  wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/random-file.lua" "http://127.0.0.1:$nport/" \
    -- "$work/titles.txt" >"$work/wrk-rnginx-$r.txt"
  echo "random boards, round $r: server $(rate_of "$work/wrk-rquery-$r.txt")/s p99 $(p99_us "$work/wrk-rquery-$r.txt")us;" \
       "nginx $(rate_of "$work/wrk-rnginx-$r.txt")/s p99 $(p99_us "$work/wrk-rnginx-$r.txt")us"
done
rours99=$(for r in $(seq "$rounds"); do p99_us "$work/wrk-rquery-$r.txt"; done | median)
rtheirs99=$(for r in $(seq "$rounds"); do p99_us "$work/wrk-rnginx-$r.txt"; done | median)
echo "median p99, random boards: server ${rours99}us, nginx ${rtheirs99}us; ratio server/nginx: $(python3 -c "print(f'{$rours99 / $rtheirs99:.2f}')") (target <= 1.5)"

# ---- 1c. the full-board query while uploads go to random boards at a steady rate
up_threads=2
interval=$(python3 -c "print($up_threads * 1000 / $upload_rate)")
wrk -t"$up_threads" -c64 -d"$((secs + 2))s" -s "$work/paced-upload.lua" "http://127.0.0.1:$port/App/UploadRecord.php" \
  -- "$interval" "$work/titles.txt" >"$work/wrk-paced.txt" &
paced=$!
sleep 1
wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/query.lua" "http://127.0.0.1:$port/App/GetRecord_Game.php" \
  >"$work/wrk-query-loaded.txt"
wait "$paced"
refused=$(awk '/Non-2xx/ {print $NF}' "$work/wrk-paced.txt")
echo "full-board query with uploads beside it: $(rate_of "$work/wrk-query-loaded.txt")/s p99 $(p99_us "$work/wrk-query-loaded.txt")us" \
     "(without: $ours/s); uploads $(rate_of "$work/wrk-paced.txt")/s of $upload_rate/s asked, ${refused:-0} refused"
echo "server memory after the query load: $(rss_kb "$pid") kB RSS, peak $(hwm_kb "$pid") kB"
[ "${PT_BENCH_QUERIES_ONLY:-0}" = 1 ] && exit 0

# ---- 2. durable uploads on SQLite (same server, its own board)
before=$("$server_bin" --data "$work/sqlite" admin export | wc -l)
wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/upload.lua" "http://127.0.0.1:$port/App/UploadRecord.php" \
  >"$work/wrk-up.txt"
after=$("$server_bin" --data "$work/sqlite" admin export | wc -l)
echo "durable uploads, SQLite (WAL, synchronous=FULL, group commit):"
summary <"$work/wrk-up.txt"
echo "    rows stored during the run: $((after - before)); WAL file now $(( $(stat -c %s "$work/sqlite/records.sqlite3-wal" 2>/dev/null || echo 0) / 1024 )) kB, database $(( $(stat -c %s "$work/sqlite/records.sqlite3") / 1024 )) kB"
echo "server memory after the upload load: $(rss_kb "$pid") kB RSS, peak $(hwm_kb "$pid") kB"
kill "$pid"; wait "$pid" 2>/dev/null || true

# ---- 2b. durable uploads on PostgreSQL (a throwaway cluster, fsync and synchronous_commit on)
bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
as_pg=()
mkdir -p "$work/pgsock"
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$work" "$work/pgsock"; chmod 755 "$work"
  as_pg=(runuser -u postgres --)
fi
pgport=$(free_port)
"${as_pg[@]}" "$bindir/initdb" -D "$work/pg" -U postgres -A trust >/dev/null
pg_ctl_cmd=("${as_pg[@]}" "$bindir/pg_ctl" -D "$work/pg")
"${pg_ctl_cmd[@]}" -w -l "$work/pg.log" -o "-p $pgport -k $work/pgsock -c listen_addresses='' -c max_connections=100" start >/dev/null
url="postgresql://postgres@/postgres?host=$(python3 -c "import urllib.parse,sys; print(urllib.parse.quote(sys.argv[1], safe=''))" "$work/pgsock")&port=$pgport"
start_server --db "$url"
wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$work/upload.lua" "http://127.0.0.1:$port/App/UploadRecord.php" \
  >"$work/wrk-pg.txt"
echo "durable uploads, PostgreSQL (committed, group commit):"
summary <"$work/wrk-pg.txt"
echo "    rows stored: $("$server_bin" --db "$url" admin export | tail -n +2 | wc -l)"
echo "server memory after the PostgreSQL upload load: $(rss_kb "$pid") kB RSS, peak $(hwm_kb "$pid") kB"
