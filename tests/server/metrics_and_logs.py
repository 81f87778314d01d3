#!/usr/bin/env python3
"""What an operator watches, through the real poem-tiles-server: /metrics on its own address
only (requests by route and status, a latency histogram read back, uploads, rate limits, the
board cache, open connections), and the request log as text, as JSON, and under the journal.

Usage: metrics_and_logs.py SERVER_BINARY
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from checks import check, status
from server_process import LSAN_SUPPRESSIONS, ServerProcess

SERVER = os.path.abspath(sys.argv[1])
TITLE = "靜夜思"


def request(port, method, path, fields=None, conn=None):
    c = conn or http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    body = urllib.parse.urlencode(fields) if fields is not None else None
    headers = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
    c.request(method, path, body, headers)
    r = c.getresponse()
    return r.status, r.read().decode(), dict(r.getheaders())


def wait_for(pred, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.02)
    return pred()


# name{labels} value -> {(name, frozenset(labels)): value}
def parse(text):
    out = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r'([a-z_]+)(?:\{(.*)\})? (\S+)', line)
        if not m:
            raise ValueError("not an exposition line: %r" % line)
        labels = frozenset(re.findall(r'(\w+)="([^"]*)"', m.group(2) or ""))
        out[(m.group(1), labels)] = float(m.group(3))
    return out


def metrics_tests(work, titles):
    server = ServerProcess(SERVER, work, "--data", os.path.join(work, "m"), "--titles", titles,
                           "--rate-limit", "1", "--rate-burst", "1", "--cache-ms", "1000",
                           "--metrics-listen", "127.0.0.1:0")
    try:
        line = wait_for(lambda: next((l for l in server.lines if l.startswith("metrics on ")), None))
        check(line is not None, "the server names its metrics address (%r)" % line)
        mport = int(line.rsplit(":", 1)[1])
        port = server.port
        st, _, _ = request(port, "GET", "/metrics")
        check(st == 404, "/metrics is not served on the public address (%d)" % st)

        query = {"P1": TITLE, "P2": TITLE, "level": 1}
        up = {"poem": TITLE, "time": 42, "score": 90, "playerName": "m1", "level": 1}
        results = [request(port, "POST", "/App/UploadRecord.php", up)[0],
                   request(port, "POST", "/App/UploadRecord.php", dict(up, playerName="m2"))[0],
                   request(port, "POST", "/App/UploadRecord.php", dict(up, score=500))[0]]
        check(results == [200, 429, 400], "an upload stored, one rate-limited, one refused (%s)" % results)
        held = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        for _ in range(3):
            request(port, "POST", "/App/GetRecord_Game.php", query, conn=held)  # kept open
        request(port, "GET", "/healthz")

        # A request is counted once its reply is written, so the scrape waits for all eight.
        def scrape():
            st, text, headers = request(mport, "GET", "/metrics")
            done = sum(v for k, v in parse(text).items() if k[0] == "poem_tiles_requests_total") if st == 200 else 0
            return (st, text, headers) if done >= 8 else None

        st, text, headers = wait_for(scrape) or request(mport, "GET", "/metrics")
        check(st == 200 and headers.get("Content-Type", "").startswith("text/plain; version=0.0.4"),
              "GET /metrics answers the Prometheus text format (%d %s)" % (st, headers.get("Content-Type")))
        m = parse(text)

        def value(name, **labels):
            return m.get((name, frozenset(labels.items())))

        for status, n in (("200", 1), ("429", 1), ("400", 1)):
            got = value("poem_tiles_requests_total", route="/App/UploadRecord.php", status=status)
            check(got == n, "uploads answered %s counted once (%s)" % (status, got))
        check(value("poem_tiles_requests_total", route="/App/GetRecord_Game.php", status="200") == 3,
              "three queries counted")
        check(value("poem_tiles_requests_total", route="/healthz", status="200") == 1, "the health probe counted")
        check(value("poem_tiles_requests_total", route="web", status="404") == 1,
              "the public /metrics 404 is counted under web")

        # The query's latency histogram, read back: cumulative, ending in +Inf = count, a sum.
        route = "/App/GetRecord_Game.php"
        buckets = sorted(((float(dict(k[1])["le"]), v) for k, v in m.items()
                          if k[0] == "poem_tiles_request_duration_seconds_bucket" and dict(k[1])["route"] == route),
                         key=lambda b: b[0])
        counts = [v for _, v in buckets]
        check(len(buckets) > 5 and buckets[-1][0] == float("inf"), "the histogram has its buckets and +Inf")
        check(counts == sorted(counts), "the buckets are cumulative (%s)" % counts)
        check(counts[-1] == 3 == value("poem_tiles_request_duration_seconds_count", route=route),
              "+Inf and _count hold the three queries (%s)" % counts[-1])
        total = value("poem_tiles_request_duration_seconds_sum", route=route)
        first_full = next(le for le, v in buckets if v == 3)
        check(total is not None and 0 < total <= 3 * first_full,
              "_sum (%s s) lies within what the buckets allow (3 x %s s)" % (total, first_full))

        check(value("poem_tiles_uploads_stored_total") == 1, "one upload stored")
        check(value("poem_tiles_rate_limited_total") == 1, "one upload rate-limited")
        check(value("poem_tiles_database_errors_total") == 0, "no database errors")
        check(value("poem_tiles_log_lines_dropped_total") == 0, "the log kept up: no line dropped (%s)" %
              value("poem_tiles_log_lines_dropped_total"))
        check(value("poem_tiles_board_cache_misses_total") == 1 and value("poem_tiles_board_cache_hits_total") == 2,
              "the first query reads the board, the next two come from memory (%s misses, %s hits)" %
              (value("poem_tiles_board_cache_misses_total"), value("poem_tiles_board_cache_hits_total")))
        check(value("poem_tiles_open_connections") >= 1, "the held connection is open (%s)" %
              value("poem_tiles_open_connections"))
        held.close()
        check(wait_for(lambda: parse(request(mport, "GET", "/metrics")[1]).get(("poem_tiles_open_connections", frozenset()))
                       == 0), "and no longer once closed")

        for method, path, want in (("GET", "/", 404), ("GET", "/metrics/x", 404), ("POST", "/metrics", 405),
                                   ("HEAD", "/metrics", 200)):
            st, body, _ = request(mport, method, path)
            check(st == want and (method != "HEAD" or body == ""), "%s %s on the metrics address: %d" % (method, path, st))
    finally:
        server.stop()

    server = ServerProcess(SERVER, work, "--data", os.path.join(work, "m"), "--titles", titles)
    try:
        request(server.port, "GET", "/healthz")
    finally:
        rc = server.stop()  # all it printed has been read once it has exited
    check(rc == 0 and any(" /healthz 200 " in l for l in server.lines) and not any("metrics" in l for l in server.lines),
          "without --metrics-listen nothing is said of metrics (%r)" % server.lines)


def log_lines(server, n):
    return wait_for(lambda: [l for l in server.lines if " GET " in l or '"GET"' in l][:n] if
                    len([l for l in server.lines if " GET " in l or '"GET"' in l]) >= n else None) or []


def log_tests(work, titles):
    server = ServerProcess(SERVER, work, "--data", os.path.join(work, "l"), "--titles", titles, "--log-format", "json")
    try:
        request(server.port, "GET", '/App/Version.php?who=x')
        request(server.port, "GET", '/a%22b%5C?secret=1')
        lines = log_lines(server, 2)
        rows = []
        for line in lines:
            try:
                rows.append(json.loads(line))
            except ValueError:
                rows.append(None)
        check(len(rows) == 2 and None not in rows, "--log-format json writes one JSON object a line (%s)" % lines)
        if len(rows) == 2 and None not in rows:
            # A line is written after its reply, so the two may come in either order.
            first, second = sorted(rows, key=lambda row: row["path"] != "/App/Version.php")
            check(first["method"] == "GET" and first["path"] == "/App/Version.php" and first["status"] == 200
                  and first["client"] == "127.0.0.1" and isinstance(first["micros"], int)
                  and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", first["time"]),
                  "its fields: time, client, method, path without the query, status, micros (%s)" % first)
            check(second["path"] == "/a%22b%5C" and second["status"] == 404, "another path, as sent (%s)" % second)
    finally:
        server.stop()

    # Under systemd, JOURNAL_STREAM names stdout's device and inode: the journal stamps lines itself.
    for label, same, stamped in (("the journal's stream", True, False), ("another stream", False, True)):
        r, w = os.pipe()
        st = os.fstat(w)
        env = dict(os.environ, LSAN_OPTIONS="suppressions=" + LSAN_SUPPRESSIONS,
                   JOURNAL_STREAM="%d:%d" % (st.st_dev, st.st_ino if same else st.st_ino + 1))
        proc = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--data", os.path.join(work, "j"), "--titles", titles],
                                stdout=w, stderr=subprocess.DEVNULL, env=env)
        os.close(w)
        out = os.fdopen(r, "r", encoding="utf-8")
        try:
            port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", out.readline()).group(1))
            request(port, "GET", "/healthz")
            line = out.readline().rstrip("\n")
            expected = r"(\d{4}-\d\d-\d\dT\S+Z )?127\.0\.0\.1 GET /healthz 200 \d+us"
            m = re.fullmatch(expected, line)
            check(m is not None and (m.group(1) is not None) == stamped,
                  "stdout as %s: one line a request, %s (%r)" % (label, "stamped" if stamped else "no time of its own", line))
        finally:
            proc.terminate()
            proc.wait(20)
            out.close()


def main():
    work = tempfile.mkdtemp(prefix="pt-metrics-")
    try:
        titles = os.path.join(work, "titles.txt")
        with open(titles, "w", encoding="utf-8") as f:
            f.write(TITLE + "\n")
        metrics_tests(work, titles)
        log_tests(work, titles)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return status()


if __name__ == "__main__":
    sys.exit(main())
