#!/usr/bin/env python3
"""The real poem-tiles-server process over loopback: SQLite, HTTPS, limits, kill -9, PostgreSQL.

Usage: e2e_server.py SERVER_BINARY GROUP   (GROUP: sqlite, https, limits, durability, postgres, web,
                                                hostile, attacks, descriptors)
"""
import datetime
import http.client
import os
import re
import resource
import shutil
import signal
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, status, wait_until  # noqa: E402
from server_process import ServerProcess  # noqa: E402

SERVER = os.path.abspath(sys.argv[1])
GROUP = sys.argv[2]
TITLES = ["靜夜思", "春曉", "登鸛雀樓"]


class Server(ServerProcess):
    """The server on the test's titles."""

    def __init__(self, work, *args, env=None, preexec_fn=None):
        titles = os.path.join(work, "titles.txt")
        with open(titles, "w", encoding="utf-8") as f:
            f.write("\n".join(TITLES) + "\n")
        super().__init__(SERVER, work, "--titles", titles, *args, env=env, preexec_fn=preexec_fn)

    def stop(self, sig=signal.SIGTERM, timeout=20):
        return super().stop(sig, timeout)


def request(port, method, path, fields=None, headers=None, tls_ctx=None, body=None):
    if tls_ctx:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10, context=tls_ctx)
    else:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    if fields is not None:
        body = urllib.parse.urlencode(fields).encode()
    hdrs = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
    hdrs.update(headers or {})
    conn.request(method, path, body=body, headers=hdrs)
    r = conn.getresponse()
    data = r.read().decode("utf-8")
    out = (r.status, data, dict(r.getheaders()))
    conn.close()
    return out


def upload(port, poem, name, time_s, score, level=1, **kw):
    return request(port, "POST", "/App/UploadRecord.php",
                   {"poem": poem, "time": time_s, "score": score, "playerName": name, "level": level}, **kw)


def query(port, p1, p2, level=1, **kw):
    return request(port, "POST", "/App/GetRecord_Game.php", {"P1": p1, "P2": p2, "level": level}, **kw)


def utc_day(offset=0):
    return (datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=offset)).isoformat()


def daily_upload(port, date, poem, level, name, time_s, score, **kw):
    return request(port, "POST", "/App/UploadDailyRecord.php",
                   {"date": date, "poem": poem, "time": time_s, "score": score, "playerName": name, "level": level}, **kw)


def daily_query(port, date, **kw):
    return request(port, "POST", "/App/GetDailyRecord.php", {"date": date}, **kw)


def offer_every_poem(port, date, name, time_s=900, score=51):
    """Offers a daily upload of date for every title and level: {(poem, level): (status, body)}."""
    return {(poem, level): daily_upload(port, date, poem, level, name, time_s, score)[:2]
            for poem in TITLES for level in range(3)}


def names(reply):
    out = []
    for piece in reply.split("&List&"):
        for rec in piece.split("&Record&"):
            if rec:
                out.append(rec.split("|")[1])
    return out


def admin(*args):
    r = subprocess.run([SERVER, *args], capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def raw_socket(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    return s


def read_all(sock, seconds=10):
    """Everything the server sends until it closes the connection."""
    sock.settimeout(seconds)
    data = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def gauge(mport, name):
    """A metric without labels from the server's metrics listener; -1 when it is missing."""
    m = re.search(r"^%s (\d+)$" % re.escape(name), request(mport, "GET", "/metrics")[1], re.M)
    return int(m.group(1)) if m else -1


def connections(mport):
    """(open, waiting): client connections open, and those of them with no request under way."""
    return gauge(mport, "poem_tiles_open_connections"), gauge(mport, "poem_tiles_waiting_connections")


def metrics_port(s):
    """The metrics listener's port of a server started with --metrics-listen, or None."""
    if not wait_until(lambda: any(l.startswith("metrics on ") for l in s.lines), 30):
        return None
    return int(next(l for l in s.lines if l.startswith("metrics on ")).rsplit(":", 1)[1])


def closed_by_server(sock):
    """True when the server has closed the connection (looked at without waiting)."""
    sock.setblocking(False)
    try:
        return sock.recv(1, socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except ConnectionResetError:
        return True


def answers(port):
    try:
        return request(port, "GET", "/healthz")[0] == 200
    except (OSError, http.client.HTTPException):
        return False


# How long a check waits for a connection that the server must close: the groups that check their
# timeouts configure them at 700 ms (or close at once), well under the server's defaults (10 s for
# headers, bodies and the TLS handshake, 30 s idle), so a wait this long still tells the configured
# timeout from the default on a starved machine.
CUT_OFF_WAIT = 8.0


def closed_within(sock, seconds=CUT_OFF_WAIT):
    """True when the server closes the connection within the given time."""
    sock.settimeout(seconds)
    try:
        while True:
            data = sock.recv(4096)
            if not data:
                return True
    except (socket.timeout, TimeoutError):
        return False
    except ConnectionResetError:
        return True


# ---------------------------------------------------------------- the daily board

def daily_cases(port, store, other_port=None):
    """The daily board's conformance on one store (store: the admin flags that reach it). The
    dates are the server's own (UTC); a run across midnight UTC says so."""
    today = utc_day()
    picks = {}
    for offset in (-1, 0, 1):
        date = utc_day(offset)
        offered = offer_every_poem(port, date, "probe%d" % (offset + 1))
        taken = [k for k, (st, _) in offered.items() if st == 200]
        refusals = [body for st, body in offered.values() if st != 200]
        check(len(taken) == 1 and all(offered[k][1].startswith("saved ") for k in taken),
              "%s (%+d day): one poem and level taken of %d offered (%s)" % (date, offset, len(offered), taken))
        check(len(refusals) == len(offered) - 1 and all(st == 400 for st, _ in offered.values() if st != 200) and
              all(("daily poem" in b or "daily level" in b) and "\n" not in b.strip() for b in refusals),
              "the others are 400 saying the date's poem or level is another (%s)" % sorted(set(refusals)))
        if taken:
            picks[offset] = taken[0]
    for offset in (-2, 2):
        offered = offer_every_poem(port, utc_day(offset), "far")
        check(all(st == 400 and "more than a day" in body for st, body in offered.values()),
              "a date %+d days from the server's is refused for every poem (%s)" % (offset, sorted(set(offered.values()))[:2]))
    if 0 not in picks:
        return
    poem, level = picks[0]
    for i in range(11):
        st, body, _ = daily_upload(port, today, poem, level, "day%d" % i, 30 + i, 90 if i % 2 else 80)
        check(st == 200, "daily upload %d is stored (%s %s)" % (i, st, body))
    st, body, hdr = daily_query(port, today)
    want = ["day%d" % i for i in (1, 3, 5, 7, 9)] + ["day%d" % i for i in (0, 2, 4, 6, 8)]
    check(st == 200 and names(body) == want and "&List&" not in body and hdr.get("Content-Type", "").startswith("text/plain"),
          "the date's board is one list of its best ten, score then time (%s)" % names(body))
    check(re.fullmatch(r"(\d+\|[^|&]+\|\d+\|\d+)(&Record&\d+\|[^|&]+\|\d+\|\d+)*", body) is not None,
          "in the records' reply grammar (%s)" % body[:80])
    check(not set(names(query(port, poem, poem, level)[1])) & set(want + ["probe1"]),
          "the poem's own board holds none of the daily rows")
    check(names(daily_query(port, utc_day(-1))[1]) == ["probe0"] and daily_query(port, utc_day(-3))[1] == "",
          "yesterday's board holds yesterday's row alone, and a date without rows is empty")
    if other_port:
        check(names(daily_query(other_port, today)[1]) == want, "another process answers the same daily board")
    for label, fields, why in [("without a date", {"poem": poem, "level": level}, "missing field date"),
                               ("with a date that is no day", {"date": today[:8] + "32", "poem": poem, "level": level}, "date must be"),
                               ("with a forbidden name", {"date": today, "poem": poem, "level": level, "playerName": "Glass"}, "forbidden"),
                               ("with a score over 100", {"date": today, "poem": poem, "level": level, "score": 101}, "score")]:
        form = {"time": 10, "score": 99, "playerName": "bad", **fields}
        st, body, _ = request(port, "POST", "/App/UploadDailyRecord.php", form)
        check(st == 400 and why in body, "a daily upload %s is 400 (%s)" % (label, body))
    st, body, _ = request(port, "POST", "/App/GetDailyRecord.php", {"date": "yesterday"})
    check(st == 400 and "date" in body, "a daily query with no date in it is 400 (%s)" % body)
    check(request(port, "GET", "/App/GetDailyRecord.php")[0] == 405, "the daily query is a POST")
    check(names(daily_query(port, today)[1]) == want, "the refused uploads stored nothing")

    rc, out, err = admin(*store, "admin", "list-daily", today)
    rows = [l.split("\t") for l in out.splitlines()]
    check(rc == 0 and rows[0][:3] == ["id", "date", "poem"] and len(rows) == 13 and
          all(r[1] == today and r[2] == poem and r[3] == str(level) for r in rows[1:]),
          "admin list-daily shows the date's rows with their poem and level (%d %s)" % (rc, err.strip()))
    victim = [r[0] for r in rows[1:] if r[4] == "day1"][0]
    check(admin(*store, "admin", "delete-daily", victim)[0] == 0, "admin delete-daily succeeds")
    check(names(daily_query(port, today)[1])[0] == "day3", "the deleted daily row leaves the board at once")
    check(admin(*store, "admin", "delete-daily", victim)[0] != 0, "deleting it again reports nothing deleted")
    rc, out, _ = admin(*store, "admin", "export-daily")
    check(rc == 0 and out.count("\n") == 1 + 3 + 11 and all(len(l.split("\t")) == 10 for l in out.splitlines()) and
          [l.split("\t")[-1] for l in out.splitlines()[1:]].count("deleted") == 1, "admin export-daily lists every daily row, ten fields, the deleted one marked")
    rc, out, _ = admin(*store, "admin", "export")
    check(rc == 0 and "day1" not in out and "probe" not in out, "admin export of the poems' boards holds no daily row")
    if utc_day() != today:
        print("     the UTC date changed during the daily cases: a failure above may come from that")


def downgraded_starts_migrated(work, store_args, downgrade, version):
    """A database of the schema before the daily boards (made by dropping them from a current one)
    is migrated at start: version() reads its schema version afterwards."""
    downgrade("DROP TABLE daily_records; DELETE FROM schema_migrations WHERE version = 3;")
    check(version() == 2, "the database was taken back to schema version 2")
    s = Server(work, *store_args, "--rate-limit", "0")
    check(version() == 3, "an old database is migrated to version 3 at start (%s)" % version())
    offered = offer_every_poem(s.port, utc_day(), "migrated")
    check(sum(st == 200 for st, _ in offered.values()) == 1 and names(daily_query(s.port, utc_day())[1]) == ["migrated"],
          "and takes the day's daily upload")
    check(s.stop() == 0, "the migrated server stops cleanly")


# ---------------------------------------------------------------- groups

def group_sqlite(work):
    data = os.path.join(work, "data")
    s = Server(work, "--data", data, "--rate-limit", "0", "--metrics-listen", "127.0.0.1:0")
    mport = metrics_port(s)
    check(mport is not None, "the metrics listener is up")
    st, body, _ = upload(s.port, "靜夜思", "李白", 75, 100, level=2)
    check(st == 200 and body.startswith("saved "), "an upload is answered 200 with a short text (%s)" % body)
    upload(s.port, "靜夜思", "杜甫", 62, 100, level=2)
    upload(s.port, "春曉", "王維", 80, 95, level=2)
    st, body, hdr = query(s.port, "靜夜思", "春曉", level=2)
    check(st == 200 and names(body) == ["杜甫", "李白", "王維"] and body.count("&List&") == 1,
          "two titles give two pieces, each best first (%s)" % body)
    check(hdr.get("Content-Type", "").startswith("text/plain"), "replies are plain text")
    check(query(s.port, "登鸛雀樓", "登鸛雀樓", level=2)[1] == "", "a poem without records gives the empty reply")
    st, body, _ = upload(s.port, "靜夜思", "Glass", 10, 90)
    check(st == 400 and "\n" not in body.strip(), "a refused name gets 400 with one line (%s)" % body)
    check(request(s.port, "GET", "/App/Version.php")[1] == "0.8,0.8,,", "the version reply has its default")
    check(request(s.port, "GET", "/healthz")[0] == 200, "healthz answers 200 with the database up")
    daily_cases(s.port, ["--data", data])
    check(request(s.port, "GET", "/missing")[0] == 404, "an unknown path is 404")
    st, _, hdr = request(s.port, "DELETE", "/App/UploadRecord.php")
    check(st == 405 and hdr.get("Allow") == "POST", "a wrong method is 405 with Allow")

    # The operator deletes a record while the server runs; it leaves every reply within a second.
    rc, out, err = admin("--data", data, "admin", "list", "靜夜思", "2")
    check(rc == 0 and "杜甫" in out and "李白" in out, "admin list shows the board's records")
    victim = [l.split("\t")[0] for l in out.splitlines() if "\t杜甫\t" in l][0]
    rc, out, _ = admin("--data", data, "admin", "delete", victim)
    deleted = time.monotonic()
    check(rc == 0, "admin delete succeeds")
    # A board is answered from memory for the cache's life (0.5 s) counted from before its read,
    # so a query sent a second after the delete returned must not show the record, however long
    # the replies take; the ones sent before may. The first query without it, or the first sent
    # that late, decides.
    while True:
        sent = time.monotonic() - deleted
        gone = "杜甫" not in query(s.port, "靜夜思", "靜夜思", level=2)[1]
        if gone or sent >= 1.0:
            break
        time.sleep(0.05)
    check(gone, "a deleted record is gone from the replies within one second (the deciding query sent %.2f s after)" % sent)
    check(admin("--data", data, "admin", "delete", victim)[0] != 0, "deleting it again reports that nothing was deleted")
    rc, out, _ = admin("--data", data, "admin", "export")
    check(rc == 0 and out.count("\n") == 4 and "deleted" in out, "admin export lists every record, the deleted one marked")

    # Log: one line per request with time, address, method, path, status and microseconds; no body.
    # A line follows its reply: wait for those of the five requests to the upload path above
    # (three stored, one refused, one wrong method).
    line_re = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 POST /App/UploadRecord\.php 200 \d+us$", re.M)
    check(wait_until(lambda: sum(" /App/UploadRecord.php " in l for l in s.lines) == 5, 20),
          "each request is logged (%d upload lines)" % sum(" /App/UploadRecord.php " in l for l in s.lines))
    log = "".join(s.lines)
    check(bool(line_re.search(log)), "the request log line has time, address, method, path, status, microseconds")
    check("李白" not in log and "%E6%9D%8E" not in log and "playerName" not in log, "the log never holds a request body")

    # Ctrl+C / SIGTERM while an upload is half sent: it is still answered and stored.
    sock = raw_socket(s.port)
    body = urllib.parse.urlencode({"poem": "春曉", "time": 5, "score": 99, "playerName": "inflight", "level": 0}).encode()
    sock.sendall(b"POST /App/UploadRecord.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 b"Content-Length: %d\r\n\r\n" % len(body) + body[:10])
    check(wait_until(lambda: connections(mport) == (1, 0), 20), "the half-sent upload is being read")
    idle = raw_socket(s.port)  # an idle keep-alive connection must not hold up the stop
    check(wait_until(lambda: connections(mport) == (2, 1), 20), "the idle connection is accepted")
    s.proc.send_signal(signal.SIGINT)
    # The rest goes once the server says it is stopping, so its reply must close the connection.
    check(wait_until(lambda: any(l.startswith("stopping:") for l in s.lines), 20), "Ctrl+C makes the server say it is stopping")
    sock.sendall(body[10:])
    reply = sock.recv(4096).decode()
    check(reply.startswith("HTTP/1.1 200") and "Connection: close" in reply, "an upload in flight at Ctrl+C is answered 200")
    try:
        rc = s.proc.wait(10)
    except subprocess.TimeoutExpired:
        rc = None
    check(rc == 0, "the server exits cleanly after Ctrl+C (rc %s)" % rc)
    idle.close()
    sock.close()
    rc, out, _ = admin("--data", data, "admin", "list", "春曉", "0")
    check("inflight" in out, "the upload answered during the stop is stored")
    db = sqlite3.connect(os.path.join(data, "records.sqlite3"))
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the database is clean after the stop")
    check(db.execute("PRAGMA journal_mode").fetchone()[0] == "wal", "the database is in WAL mode")
    db.close()

    def downgrade(sql):
        with sqlite3.connect(os.path.join(data, "records.sqlite3")) as old:
            old.executescript(sql)

    def version():
        with sqlite3.connect(os.path.join(data, "records.sqlite3")) as db:
            return db.execute("SELECT max(version) FROM schema_migrations").fetchone()[0]

    downgraded_starts_migrated(work, ["--data", data], downgrade, version)
    rc, out, _ = admin("--data", data, "admin", "list", "春曉", "0")
    check("inflight" in out, "the records from before the migration are kept")


def group_https(work):
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    s = Server(work, "--data", os.path.join(work, "data"), "--cert", cert, "--key", key, "--rate-limit", "0",
               "--header-timeout-ms", "700",
               "--version-reply", "0.9,0.9,https://apple.example/app,https://play.example/app")
    ctx = ssl.create_default_context(cafile=cert)
    st, body, _ = upload(s.port, "春曉", "孟浩然", 33, 88, tls_ctx=ctx)
    check(st == 200, "an upload over HTTPS is stored")
    st, body, _ = query(s.port, "春曉", "春曉", tls_ctx=ctx)
    check(st == 200 and names(body) == ["孟浩然"], "the query over HTTPS returns it (%s)" % body)
    check(request(s.port, "GET", "/App/Version.php", tls_ctx=ctx)[1] == "0.9,0.9,https://apple.example/app,https://play.example/app",
          "the version reply is the configured one")
    strict = ssl.create_default_context()
    try:
        request(s.port, "GET", "/healthz", tls_ctx=strict)
        refused = False
    except ssl.SSLError:
        refused = True
    check(refused, "a client that does not trust the certificate is refused")
    try:
        st = request(s.port, "GET", "/healthz")[0]
        plain_ok = st == 200
    except Exception:
        plain_ok = False
    check(not plain_ok, "plain HTTP is not answered on the HTTPS port")
    silent = raw_socket(s.port)
    check(closed_within(silent), "a client that never starts the TLS handshake is cut off")
    silent.close()
    check(request(s.port, "GET", "/healthz", tls_ctx=ctx)[0] == 200, "the server still answers after those clients")
    # Only forward-secret key exchange with authenticated encryption on TLS 1.2.
    for cipher, ok in [("ECDHE-RSA-AES128-GCM-SHA256", True), ("ECDHE-RSA-CHACHA20-POLY1305", True),
                       ("AES128-GCM-SHA256", False), ("AES128-SHA256", False), ("ECDHE-RSA-AES128-SHA256", False),
                       ("ECDHE-RSA-AES256-SHA", False)]:
        r = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % s.port, "-tls1_2", "-cipher", cipher],
                           input=b"", capture_output=True, timeout=20)
        agreed = b"Cipher is " + cipher.encode() in r.stdout
        check(agreed == ok, "TLS 1.2 with %s is %s" % (cipher, "offered" if ok else "refused"))
    # SIGHUP reads the certificate again for new connections; the server goes on.
    def served_cert():
        raw = ssl.create_default_context(cafile=cert)
        with socket.create_connection(("127.0.0.1", s.port), timeout=10) as t:
            with raw.wrap_socket(t, server_hostname="localhost") as tls:
                return tls.getpeercert(binary_form=True)
    old_cert = served_cert()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    s.proc.send_signal(signal.SIGHUP)
    check(wait_until(lambda: any("reloaded the certificate" in l for l in s.lines), 10) and s.proc.poll() is None,
          "SIGHUP reloads the certificate and the server goes on")
    check(served_cert() != old_cert, "new connections get the renewed certificate")
    rc = s.stop()
    check(rc == 0, "the HTTPS server stops cleanly (rc %s%s)" % (rc, "" if rc == 0 else ": " + open(s.log_path, errors="replace").read()[:6000]))


def group_limits(work):
    # One upload a minute: no token comes back while the checks of the limit run, however slowly.
    s = Server(work, "--data", os.path.join(work, "data"), "--rate-limit", "1", "--rate-burst", "2",
               "--header-timeout-ms", "700", "--body-timeout-ms", "700", "--idle-timeout-ms", "700")
    a = [upload(s.port, "春曉", "n%d" % i, 10, 60)[0] for i in range(2)]
    st, body, hdr = upload(s.port, "春曉", "n3", 10, 60)
    check(a == [200, 200] and st == 429, "the third quick upload from one address is 429 (%s, %s)" % (a, st))
    check(hdr.get("Retry-After", "").isdigit() and 1 <= int(hdr["Retry-After"]) <= 60,
          "429 carries Retry-After in seconds (%s)" % hdr.get("Retry-After"))
    check(upload(s.port, "春曉", "n4", 10, 60, headers={"X-Forwarded-For": "203.0.113.9"})[0] == 429,
          "without --trust-proxy X-Forwarded-For changes nothing")
    check(query(s.port, "春曉", "春曉")[0] == 200, "queries are not rate limited")
    check(names(query(s.port, "春曉", "春曉")[1]) == ["n0", "n1"], "a 429 stores nothing")
    offered = offer_every_poem(s.port, utc_day(), "limited")
    check(sorted(st for st, _ in offered.values()) == [400] * 8 + [429],
          "daily uploads share the address's upload limit: the day's poem is 429, the others 400 as before (%s)"
          % sorted(st for st, _ in offered.values()))
    check(daily_query(s.port, utc_day())[1] == "", "and nothing is stored")

    # 413: declared too large, and chunked past the limit.
    st = request(s.port, "POST", "/App/UploadRecord.php", body=b"a=" + b"x" * 5000)[0]
    check(st == 413, "a body over 4096 bytes is 413 (%s)" % st)
    sock = raw_socket(s.port)
    chunk = b"x" * 3000
    sock.sendall(b"POST /App/UploadRecord.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 (b"%x\r\n" % len(chunk) + chunk + b"\r\n") * 2 + b"0\r\n\r\n")
    check(sock.recv(4096).startswith(b"HTTP/1.1 413"), "a chunked body over 4096 bytes is 413")
    sock.close()

    # A slow client is cut off; the others are served meanwhile.
    slow = raw_socket(s.port)
    slow.sendall(b"POST /App/GetRecord_Game.php HTTP/1.1\r\nHost: x\r\n")
    check(query(s.port, "春曉", "春曉")[0] == 200, "other clients are served while a slow one sends its headers")
    check(closed_within(slow), "a client that never finishes its headers is cut off")
    slow.close()
    slow_body = raw_socket(s.port)
    slow_body.sendall(b"POST /App/GetRecord_Game.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nP1=")
    check(closed_within(slow_body), "a client that never finishes its body is cut off")
    slow_body.close()
    idle = raw_socket(s.port)
    idle.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
    first = idle.recv(4096)
    check(first.startswith(b"HTTP/1.1 200") and closed_within(idle), "an idle kept-alive connection is closed")
    idle.close()

    s.stop()

    # Connection cap: with four busy (headers still coming), a fifth is closed at once; with
    # four idle kept-alive ones, the one idle the longest makes room for it. The timeouts are far
    # longer than any wait below, so only the cap closes a connection here.
    s = Server(work, "--data", os.path.join(work, "data3"), "--max-connections", "4", "--header-timeout-ms", "120000",
               "--idle-timeout-ms", "120000", "--metrics-listen", "127.0.0.1:0")
    mport = metrics_port(s)

    def open_connections():
        return connections(mport)[0]
    held = [raw_socket(s.port) for _ in range(4)]
    for h in held:
        h.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n")
    # Counted, and their first bytes read: a connection that has sent nothing yet counts as idle.
    check(mport is not None and wait_until(lambda: connections(mport) == (4, 0), 20),
          "the four busy connections are counted (%s)" % (connections(mport),))
    extra = raw_socket(s.port)
    check(closed_within(extra), "a connection past the cap of busy ones is closed at once")
    extra.close()
    for h in held:
        h.close()
    check(wait_until(lambda: s.proc.poll() is None and answers(s.port), 10), "a connection is accepted again once they close")
    # The server may still be reaping the closed ones; a stale one would take the place of an
    # idle connection below, so wait until none is left.
    check(mport is not None and wait_until(lambda: open_connections() == 0, 10),
          "the closed connections are all released")
    idle = [raw_socket(s.port) for _ in range(4)]
    replies = []
    for n, h in enumerate(idle, 1):  # a reply proves the server has counted the connection
        h.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
        replies.append(h.recv(4096).startswith(b"HTTP/1.1 200"))
        # The reply is written before the connection waits for its next request (is idle); the
        # ones not yet used are waiting too, having sent nothing.
        replies.append(wait_until(lambda: connections(mport) == (4, 4), 20))
    check(all(replies), "four idle connections fit under the cap (%s)" % replies)
    check(answers(s.port), "past the cap, a new client is served by closing an idle connection")
    check(closed_within(idle[0]), "the connection idle the longest is the one closed")
    # Once the new client has gone too, the other three are all that is open, and the newest of
    # them is still served.
    check(wait_until(lambda: connections(mport) == (3, 3), 20),
          "the three other idle connections stay open (%s)" % (connections(mport),))
    idle[3].sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
    idle[3].settimeout(20)
    check(idle[3].recv(4096).startswith(b"HTTP/1.1 200"), "the newest idle connection stays open and is served")
    for h in idle:
        h.close()
    s.stop()

    t = Server(work, "--data", os.path.join(work, "data2"), "--rate-limit", "1", "--rate-burst", "1", "--trust-proxy")
    st1 = upload(t.port, "春曉", "p1", 10, 60, headers={"X-Forwarded-For": "198.51.100.1"})[0]
    st2 = upload(t.port, "春曉", "p2", 10, 60, headers={"X-Forwarded-For": "198.51.100.1"})[0]
    st3 = upload(t.port, "春曉", "p3", 10, 60, headers={"X-Forwarded-For": "10.0.0.1, 198.51.100.2"})[0]
    check((st1, st2, st3) == (200, 429, 200), "with --trust-proxy the limit follows X-Forwarded-For's last address (%s)" % [st1, st2, st3])
    t.stop()  # the log line is written just after the reply; stopping flushes it
    log = "".join(t.lines)
    check("198.51.100.2 POST" in log, "with --trust-proxy the log shows the forwarded address")


def hammer(port, prefix, acked, stop, errors):
    """Uploads unique names until stop is set; keeps the names that got a 200."""
    n = 0
    while not stop.is_set():
        name = "%s%d" % (prefix, n)
        n += 1
        try:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            body = urllib.parse.urlencode({"poem": "靜夜思", "time": n % 500, "score": 60, "playerName": name, "level": 0})
            conn.request("POST", "/App/UploadRecord.php", body=body,
                         headers={"Content-Type": "application/x-www-form-urlencoded"})
            r = conn.getresponse()
            r.read()
            if r.status == 200:
                acked.append(name)
            conn.close()
        except Exception:
            if not stop.is_set():
                errors.append(name)
            return


def durability_rounds(work, store_args, exported_names, rounds=3, before_kill=1000):
    total = 0
    for rnd in range(rounds):
        s = Server(work, *store_args, "--rate-limit", "0", "--quiet")
        acked, stop, errors = [], threading.Event(), []
        threads = [threading.Thread(target=hammer, args=(s.port, "r%dt%d-" % (rnd, i), acked, stop, errors)) for i in range(8)]
        for t in threads:
            t.start()
        # The kill comes with the uploads under way, once that many are acknowledged however
        # fast the machine stores them.
        check(wait_until(lambda: len(acked) >= before_kill or errors, 60),
              "round %d: %d uploads acknowledged under load before the kill (%d failed)" % (rnd, len(acked), len(errors)))
        s.proc.send_signal(signal.SIGKILL)
        s.proc.wait()
        stop.set()
        for t in threads:
            t.join(10)
        stored = exported_names()
        missing = [n for n in acked if n not in stored]
        total += len(acked)
        check(len(acked) > 0 and not missing,
              "round %d: all %d uploads answered 200 before kill -9 are stored (%d missing)" % (rnd, len(acked), len(missing)))
    return total


def group_durability(work):
    data = os.path.join(work, "data")

    def exported():
        rc, out, err = admin("--data", data, "admin", "export")
        check(rc == 0, "the database opens after kill -9 (%s)" % err.strip())
        return set(l.split("\t")[3] for l in out.splitlines()[1:])

    durability_rounds(work, ["--data", data], exported)
    db = sqlite3.connect(os.path.join(data, "records.sqlite3"))
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the SQLite database is clean after kill -9")
    db.close()


class Postgres:
    """A throwaway cluster in a temporary folder on a free port, run as the postgres user when we are root."""

    def __init__(self, work):
        bindir = os.environ.get("PG_BINDIR", "/usr/lib/postgresql/15/bin")
        self.dir = os.path.join(work, "pg")
        self.sock = os.path.join(work, "pgsock")
        os.makedirs(self.sock)
        self.as_user = []
        if os.geteuid() == 0:
            shutil.chown(work, "postgres")
            shutil.chown(self.sock, "postgres")
            os.chmod(work, 0o755)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.pg_ctl = os.path.join(bindir, "pg_ctl")
        subprocess.run(self.as_user + [os.path.join(bindir, "initdb"), "-D", self.dir, "-U", "postgres", "-A", "trust",
                                       "--no-sync"], check=True, capture_output=True)
        self.log = os.path.join(work, "pg.log")
        self.start()
        self.url = "postgresql://postgres@/postgres?host=%s&port=%d" % (urllib.parse.quote(self.sock, safe=""), self.port)

    def start(self):
        subprocess.run(self.as_user + [self.pg_ctl, "-D", self.dir, "-w", "-l", self.log, "-o",
                                       "-p %d -k %s -c listen_addresses='' -c max_connections=100" % (self.port, self.sock),
                                       "start"], check=True, capture_output=True)

    def stop(self, mode="immediate"):
        subprocess.run(self.as_user + [self.pg_ctl, "-D", self.dir, "-w", "-m", mode, "stop"], capture_output=True)


def group_postgres(work):
    pg = Postgres(work)
    try:
        a = Server(work, "--db", pg.url, "--rate-limit", "0")
        b = Server(work, "--db", pg.url, "--rate-limit", "0")
        check(request(b.port, "GET", "/healthz")[0] == 200, "healthz answers on PostgreSQL")
        check(query(b.port, "春曉", "春曉")[1] == "", "an empty board through the second process")  # now cached there
        # The other process answers a board from its copy for the cache's life (--cache-ms,
        # 0.5 s by default) counted from when that copy's read began, so a query sent that long
        # after the upload was acknowledged must show it, however slow the machine.
        cache_s = 0.5
        worst = 0.0
        for i in range(5):
            st, _, _ = upload(a.port, "春曉", "pg%d" % i, 10 + i, 70)
            acked = time.monotonic()
            seen_after, late_misses = None, []
            while time.monotonic() - acked < 60:
                sent = time.monotonic()
                seen = "pg%d" % i in names(query(b.port, "春曉", "春曉")[1])
                if seen and seen_after is None:
                    seen_after = time.monotonic() - acked
                if sent - acked > cache_s:
                    if not seen:
                        late_misses.append(round(sent - acked, 3))
                    break  # one query past the copies' life decides
                time.sleep(0.02)
            worst = max(worst, seen_after or 0.0)
            check(st == 200 and seen_after is not None and not late_misses,
                  "upload %d through one process is in the other's reply to a query sent %.1f s after it (%s)"
                  % (i, cache_s, late_misses or "shown %.0f ms after the upload" % ((seen_after or 0) * 1000)))
        print("     slowest cross-process visibility: %.0f ms" % (worst * 1000))
        daily_cases(a.port, ["--db", pg.url], other_port=b.port)
        rc, out, _ = admin("--db", pg.url, "admin", "list", "春曉", "1")
        check(rc == 0 and out.count("\tpg") == 5, "admin list works on PostgreSQL")
        victim = [l.split("\t")[0] for l in out.splitlines() if "\tpg0\t" in l][0]
        check(admin("--db", pg.url, "admin", "delete", victim)[0] == 0, "admin delete works on PostgreSQL")
        time.sleep(1.0)
        check("pg0" not in query(a.port, "春曉", "春曉")[1] and "pg0" not in query(b.port, "春曉", "春曉")[1],
              "the deleted record is gone from both processes")
        # The database goes away and comes back: clear 503s meanwhile, then service as before.
        pg.stop(mode="fast")
        st_h = request(a.port, "GET", "/healthz")[0]
        st_u = upload(a.port, "春曉", "while-down", 10, 70)[0]
        check(st_h == 503 and st_u == 503, "with PostgreSQL down healthz and uploads answer 503 (%s, %s)" % (st_h, st_u))
        st_q, body_q, _ = query(a.port, "登鸛雀樓", "登鸛雀樓")
        check(st_q == 503 and body_q != "", "with PostgreSQL down a query is answered 503 with a reason (%s %r)" % (st_q, body_q))
        # The log's own thread writes the line, maybe just after the reply went out.
        check(wait_until(lambda: "answered 503" in a.log_text(), 5), "and the failure is logged with its cause")
        pg.start()
        deadline = time.monotonic() + 30  # the pool's broken connections are replaced as requests come
        while time.monotonic() < deadline and request(a.port, "GET", "/healthz")[0] != 200:
            time.sleep(0.1)
        st = 0
        while time.monotonic() < deadline and st != 200:
            st = upload(a.port, "春曉", "after-restart", 10, 70)[0]
        check(st == 200, "after PostgreSQL is back uploads are stored again")
        out = admin("--db", pg.url, "admin", "list", "春曉", "1")[1]
        check("after-restart" in out and "while-down" not in out, "nothing answered 503 was stored")
        rcs = (a.stop(), b.stop())
        check(rcs == (0, 0), "both servers stop cleanly (%s%s)" % (rcs, "" if rcs == (0, 0) else
              ": " + open(a.log_path, errors="replace").read()[:3000] + open(b.log_path, errors="replace").read()[:3000]))

        def exported():
            rc, out, err = admin("--db", pg.url, "admin", "export")
            check(rc == 0, "PostgreSQL answers after the server's kill -9 (%s)" % err.strip())
            return set(l.split("\t")[3] for l in out.splitlines()[1:])

        durability_rounds(work, ["--db", pg.url], exported, rounds=2)

        def psql(sql):
            return subprocess.run(pg.as_user + [os.path.join(os.path.dirname(pg.pg_ctl), "psql"), "-h", pg.sock, "-p",
                                                str(pg.port), "-U", "postgres", "-v", "ON_ERROR_STOP=1", "-tAc", sql],
                                  capture_output=True, text=True).stdout.strip()

        # Another session holds a lock on the records: uploads and queries answer 503 in time
        # instead of hanging, and healthz still answers.
        c = Server(work, "--db", pg.url, "--rate-limit", "0", "--db-timeout-ms", "1000", "--cache-ms", "0")
        locker = subprocess.Popen(pg.as_user + [os.path.join(os.path.dirname(pg.pg_ctl), "psql"), "-h", pg.sock, "-p",
                                                 str(pg.port), "-U", "postgres", "-q"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        locker.stdin.write("BEGIN; LOCK TABLE records IN ACCESS EXCLUSIVE MODE;\n")
        locker.stdin.flush()
        check(wait_until(lambda: psql("SELECT count(*) FROM pg_locks WHERE relation = 'records'::regclass "
                                      "AND mode = 'AccessExclusiveLock' AND granted") == "1", 30),
              "another session holds the records' lock")
        t0 = time.monotonic()
        st_u = upload(c.port, "春曉", "locked", 10, 70)[0]
        st_q = query(c.port, "靜夜思", "靜夜思")[0]
        took = time.monotonic() - t0
        check(st_u == 503 and st_q == 503 and took < 8, "with the records locked an upload and a query answer 503 in %.1f s (%s, %s)"
              % (took, st_u, st_q))
        locker.stdin.close()
        locker.wait(10)
        check(c.stop() == 0, "and the server stops cleanly after")
        r = subprocess.run(pg.as_user + [os.path.join(os.path.dirname(pg.pg_ctl), "psql"), "-h", pg.sock, "-p", str(pg.port),
                                         "-U", "postgres", "-tAc", "SELECT max(version) FROM schema_migrations"],
                           capture_output=True, text=True)
        check(r.stdout.strip() == "3", "the schema version table holds the last applied migration (%s)" % r.stdout.strip())
        downgraded_starts_migrated(work, ["--db", pg.url], psql,
                                   lambda: int(psql("SELECT max(version) FROM schema_migrations") or 0))
        check("after-restart" in admin("--db", pg.url, "admin", "list", "春曉", "1")[1],
              "the records from before the migration are kept")
    finally:
        pg.stop()


def group_hostile(work):
    data = os.path.join(work, "data")
    s = Server(work, "--data", data, "--rate-limit", "6", "--rate-burst", "1", "--trust-proxy")
    # A client's own X-Forwarded-For line above the one the proxy appended is not its key.
    body = urllib.parse.urlencode({"poem": "春曉", "time": 10, "score": 60, "playerName": "p", "level": 1}).encode()
    statuses = []
    for spoof in (b"203.0.113.1", b"203.0.113.2"):
        sock = raw_socket(s.port)
        sock.sendall(b"POST /App/UploadRecord.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                     b"X-Forwarded-For: " + spoof + b"\r\nX-Forwarded-For: 198.51.100.9\r\n"
                     b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + str(len(body)).encode() +
                     b"\r\n\r\n" + body)
        statuses.append(read_all(sock).split(b" ")[1:2])
        sock.close()
    check(statuses == [[b"200"], [b"429"]], "the last X-Forwarded-For line is the proxy's: spoofed lines above it share its limit (%s)" % statuses)
    # Ids with control characters are refused.
    for cid, ok in [("abc-1", True), ("a\tb", False), ("a\nb", False), ("a\x00b", False), ("a\x1fb", False), ("a\x7fb", False)]:
        st = request(s.port, "POST", "/App/UploadRecord.php", {"id": cid, "poem": "春曉", "time": 1, "score": 1,
                                                                "playerName": "idcheck", "level": 1},
                     headers={"X-Forwarded-For": "198.51.100.%d" % (len(cid) + ord(cid[1]) % 50)})[0]
        check((st == 200) == ok, "id %r is %s (%s)" % (cid, "taken" if ok else "refused", st))
    s.stop()
    # A closed log pipe does not end the server (no reader thread here: the pipe is closed
    # right after the first line).
    proc = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--titles", os.path.join(work, "titles.txt"), "--data", data],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = int(re.search(rb"127\.0\.0\.1:(\d+)", proc.stdout.readline()).group(1))
    proc.stdout.close()
    ok = all(request(port, "GET", "/healthz")[0] == 200 for _ in range(10))
    check(ok and proc.poll() is None, "with its log pipe closed the server keeps answering")
    proc.send_signal(signal.SIGTERM)
    try:
        rc = proc.wait(20)
    except subprocess.TimeoutExpired:
        proc.kill()
        rc = "hung"
    check(rc == 0, "and stops cleanly (%s)" % rc)
    # Export escapes whatever the database holds: one line of nine fields a record.
    db = sqlite3.connect(os.path.join(data, "records.sqlite3"))
    db.execute("INSERT INTO records (poem, level, player_name, time_s, score, client_id) VALUES "
               "('春曉', 1, 'x\ty\n9\tfake', 1, 1, 'c\r\nd\\')")
    db.commit()
    db.close()
    rc, out, err = admin("--data", data, "admin", "export")
    lines = out.splitlines()
    check(rc == 0 and len(lines) == 4 and all(len(l.split("\t")) == 9 for l in lines) and
          "x\\ty\\n9\\tfake\t1\t1\tc\\r\\nd\\\\\t" in out,
          "export writes one line of nine fields a record, with escapes (%s)" % lines[-1:])


def group_attacks(work):
    # One address cannot take every connection.
    s = Server(work, "--data", os.path.join(work, "per"), "--max-per-address", "5", "--max-connections", "50",
               "--header-timeout-ms", "60000", "--metrics-listen", "127.0.0.1:0")
    mport = metrics_port(s)
    check(mport is not None, "the metrics listener is up")
    if mport is None:
        return
    hogs = []
    for _ in range(8):
        h = raw_socket(s.port)
        h.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n")  # slowloris: headers never end
        hogs.append(h)
    # Those past the limit are closed as they are accepted, long before the header timeout
    # would close any: wait until the server holds five with their requests under way.
    closed = lambda: sum(closed_by_server(h) for h in hogs)  # noqa: E731
    wait_until(lambda: closed() >= 3 and connections(mport) == (5, 0), 30)
    check(closed() == 3 and connections(mport) == (5, 0),
          "past --max-per-address the address's connections are closed at once (%d closed, server holds %s)"
          % (closed(), connections(mport)))
    other = socket.socket()
    other.bind(("127.0.0.2", 0))
    other.settimeout(5)
    other.connect(("127.0.0.1", s.port))
    other.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    check(read_all(other).startswith(b"HTTP/1.1 200"), "a second address is served while the first holds its limit")
    other.close()
    for h in hogs:
        h.close()
    s.stop()

    # Request framing: anything but "chunked" alone is refused and the connection closed, so
    # the bytes after it are never read as a request of their own.
    s = Server(work, "--data", os.path.join(work, "te"), "--rate-limit", "0")
    smuggled = b"GET /App/Version.php HTTP/1.1\r\nHost: x\r\n\r\n"
    for te, version, want in [("gzip", "1.1", b"400"), ("xchunked", "1.1", b"400"), ("chunked, gzip", "1.1", b"400"),
                              ("identity", "1.1", b"400"), ("gzip, chunked", "1.1", b"501"), ("chunked", "1.0", b"400")]:
        for length in ("", "Content-Length: 5\r\n"):
            sock = raw_socket(s.port)
            sock.sendall(("POST /App/GetRecord_Game.php HTTP/%s\r\nHost: x\r\nTransfer-Encoding: %s\r\n%s\r\n"
                          % (version, te, length)).encode() + b"0\r\n\r\n" + smuggled)
            data = read_all(sock, 20)
            sock.close()
            wanted = [want] if not length else [want, b"400"]  # a length beside it is refused as malformed
            check(data.split(b" ")[1:2][0:1] and data.split(b" ")[1] in wanted and data.count(b"HTTP/1.") == 1,
                  "Transfer-Encoding %r on HTTP/%s%s: %s, one reply" % (te, version, " with a length" if length else "",
                                                                         data.split(b"\r\n")[0].decode()))
    # HTTP details: HEAD, Host, Expect.
    st, body, hdr = request(s.port, "HEAD", "/App/Version.php")
    check(st == 200 and body == "" and hdr.get("Content-Length") == "9", "HEAD is a GET without the body (%s %r %s)" % (st, body, hdr.get("Content-Length")))
    sock = raw_socket(s.port)
    sock.sendall(b"GET /healthz HTTP/1.1\r\n\r\n")
    check(read_all(sock, 20).startswith(b"HTTP/1.1 400"), "an HTTP/1.1 request without Host is refused")
    sock.close()
    sock = raw_socket(s.port)
    form = b"P1=%E6%98%A5%E6%9B%89&P2=%E6%98%A5%E6%9B%89&level=1"
    sock.sendall(b"POST /App/GetRecord_Game.php HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n"
                 b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + str(len(form)).encode() + b"\r\n\r\n")
    sock.settimeout(20)
    try:
        interim = sock.recv(4096)
    except socket.timeout:
        interim = b""
    check(interim.startswith(b"HTTP/1.1 100"), "Expect: 100-continue is answered with 100 before the body")
    sock.sendall(form)
    check(b"HTTP/1.1 200" in read_all(sock, 20), "and the request is answered after it")
    sock.close()

    s.stop()
    # An export for the checks below.
    rc, out, err = admin("--data", os.path.join(work, "te"), "admin", "export")

    # Operator commands never create a database, and read a read-only copy.
    rc, out, err = admin("--data", os.path.join(work, "mistyped"), "admin", "export")
    check(rc != 0 and not os.path.exists(os.path.join(work, "mistyped", "records.sqlite3")),
          "admin on a mistyped --data fails without creating a database (%d %s)" % (rc, err.strip()))
    ro = os.path.join(work, "ro")
    os.makedirs(ro)
    shutil.copy(os.path.join(work, "te", "records.sqlite3"), ro)
    os.chmod(os.path.join(ro, "records.sqlite3"), 0o444)
    os.chmod(ro, 0o555)
    rc, out, err = admin("--data", ro, "admin", "export")
    check(rc == 0 and out.count("\n") >= 1, "admin export reads a read-only copy (%d %s)" % (rc, err.strip()[:200]))
    os.chmod(ro, 0o755)

    # A foreign SQLite file, or one from a newer version, stops the start and is left as it was.
    for label, sql in [("foreign", "CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('keep')"),
                       ("newer", "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);"
                                 "INSERT INTO schema_migrations VALUES (99, 'later')")]:
        d = os.path.join(work, label)
        os.makedirs(d)
        f = os.path.join(d, "records.sqlite3")
        db = sqlite3.connect(f)
        db.executescript(sql)
        db.close()
        before = open(f, "rb").read()
        try:
            Server(work, "--data", d).stop()
            started = True
        except RuntimeError as e:
            started = False
            why = str(e)
        check(not started and open(f, "rb").read() == before and not os.path.exists(f + "-wal"),
              "a %s database stops the start untouched%s" % (label, "" if started else ": " + why.split(": ")[-1][:120].strip()))
    # A damaged file stops the start with a clear message.
    d = os.path.join(work, "damaged")
    shutil.copytree(os.path.join(work, "te"), d)
    f = os.path.join(d, "records.sqlite3")
    for extra in ("-wal", "-shm"):
        if os.path.exists(f + extra):
            os.remove(f + extra)
    size = os.path.getsize(f)
    with open(f, "r+b") as fh:  # every page but the first (the schema) overwritten
        fh.seek(4096)
        fh.write(b"\xa5" * (size - 4096))
    try:
        Server(work, "--data", d).stop()
        why = "started"
    except RuntimeError as e:
        why = str(e)
    check("damaged" in why or "malformed" in why, "a damaged database stops the start (%s)" % why.split(": ")[-1][:120].strip())

    # The log: a stalled reader does not stop the server.
    # Its request log is never read, so the pipe fills after some hundred lines; a server that
    # waited for it would leave a request unanswered past the client's 10 s.
    stalled = ServerProcess(SERVER, work, "--data", os.path.join(work, "log2"), "--titles", os.path.join(work, "titles.txt"),
                            "--rate-limit", "0", read_log=False)
    conn = http.client.HTTPConnection("127.0.0.1", stalled.port, timeout=10)
    answered, failure = 0, ""
    try:
        while answered < 3000:
            conn.request("GET", "/healthz")
            resp = conn.getresponse()
            resp.read()
            if resp.status != 200:
                failure = "status %d" % resp.status
                break
            answered += 1
    except (OSError, http.client.HTTPException) as e:
        failure = repr(e)
    conn.close()
    check(answered == 3000, "with nobody reading its log it answered %d of 3000 requests %s" % (answered, failure))
    stalled.proc.send_signal(signal.SIGTERM)
    try:
        rc = stalled.proc.wait(20)
    except subprocess.TimeoutExpired:
        stalled.proc.kill()
        rc = "hung"
    check(rc == 0, "and SIGTERM stops it (%s)" % rc)

    # Twenty servers started at once on one fresh folder all start.
    fresh = os.path.join(work, "fresh")
    titles = os.path.join(work, "titles.txt")
    procs = [subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--titles", titles, "--data", fresh, "--quiet"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(20)]
    started = 0
    for p in procs:
        started += b"listening on" in p.stdout.readline()
    for p in procs:
        p.send_signal(signal.SIGTERM)
    errors = set()
    for p in procs:
        p.wait(30)
        errors |= set(l for l in p.stderr.read().decode(errors="replace").splitlines() if "locked" in l)
    check(started == 20, "twenty servers started at once on one fresh --data all start (%d; %s)" % (started, sorted(errors)[:1]))

    # A full disk: uploads fail, and healthz says so instead of "ok".
    full = os.path.join(work, "full")
    os.makedirs(full)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", full], capture_output=True).returncode != 0:
        print("     skipped the full-disk case: this machine lets no test mount a small file system")
    else:
        s = None
        try:
            s = Server(work, "--data", full, "--rate-limit", "0", "--quiet")
            fd = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT)
            try:
                while os.write(fd, b"\0" * 4096) > 0:
                    pass
            except OSError:
                pass
            os.close(fd)
            sts = [upload(s.port, "春曉", "n%d" % i, 1, 1)[0] for i in range(40)]
            st, body, _ = request(s.port, "GET", "/healthz")
            check(503 in sts and st == 503, "with the disk full healthz answers 503 (%s %r)" % (st, body))
            os.remove(os.path.join(full, "filler"))
        finally:
            if s:
                s.stop()
            subprocess.run(["umount", full], capture_output=True)

    # SIGTERM with a connection still open past the stop timeout: cut, exit 0.
    s = Server(work, "--data", os.path.join(work, "term"), "--stop-timeout-ms", "500", "--header-timeout-ms", "60000",
               "--metrics-listen", "127.0.0.1:0")
    mport = metrics_port(s)
    slow = raw_socket(s.port)
    slow.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n")
    # Its first bytes read, it is busy: an idle connection would be closed at the stop, not cut.
    check(mport is not None and wait_until(lambda: connections(mport) == (1, 0), 30),
          "the slow request is under way before the stop (%s)" % (connections(mport) if mport else "no metrics",))
    rc = s.stop()
    check(rc == 0, "SIGTERM with a connection open past the stop timeout exits 0 (%s)" % rc)
    slow.close()


def group_web(work):
    import gzip
    www = os.path.join(work, "www")
    os.makedirs(os.path.join(www, "fonts"))
    files = {
        "index.html": (b"<!doctype html><title>Poem Tiles</title>", "text/html; charset=utf-8"),
        "poem-tiles.3f9a2b1c.js": (b"console.log('game');" * 50, "text/javascript; charset=utf-8"),
        "poem-tiles.wasm": (b"\0asm\1\0\0\0" + bytes(range(256)) * 40, "application/wasm"),
        "manifest.webmanifest": (b'{"name":"Poem Tiles"}', "application/manifest+json"),
        "build.json": (b'{"version":1}', "application/json"),
        "icon.png": (b"\x89PNG\r\n\x1a\n", "image/png"),
        "fonts/kai.ttf": (b"\0\1\0\0font", "font/ttf"),
        "fonts/kai.woff2": (b"wOF2font", "font/woff2"),
        "fonts/kai.otf": (b"OTTOfont", "font/otf"),
    }
    for name, (data, _) in files.items():
        with open(os.path.join(www, name), "wb") as f:
            f.write(data)
    with open(os.path.join(www, "poem-tiles.wasm.gz"), "wb") as f:
        f.write(gzip.compress(files["poem-tiles.wasm"][0]))
    with open(os.path.join(work, "secret.txt"), "w") as f:
        f.write("outside")
    os.symlink(os.path.join(work, "secret.txt"), os.path.join(www, "link.txt"))
    with open(os.path.join(www, ".hidden"), "w") as f:
        f.write("dot file")

    s = Server(work, "--data", os.path.join(work, "data"), "--web", www, "--rate-limit", "0")
    for name, (data, ctype) in files.items():
        conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        conn.request("GET", "/" + name)
        r = conn.getresponse()
        body = r.read()
        check(r.status == 200 and body == data and r.getheader("Content-Type") == ctype,
              "%s is served whole as %s (%s %s)" % (name, ctype, r.status, r.getheader("Content-Type")))
        conn.close()
    st, body, hdr = request(s.port, "GET", "/")
    check(st == 200 and "Poem Tiles" in body, "/ serves index.html")

    def get(path, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        conn.request("GET", path, headers=headers or {})
        r = conn.getresponse()
        out = (r.status, r.read(), {k.lower(): v for k, v in r.getheaders()})
        conn.close()
        return out

    st, body, hdr = get("/poem-tiles.wasm", {"Accept-Encoding": "gzip, deflate"})
    check(st == 200 and hdr.get("content-encoding") == "gzip" and gzip.decompress(body) == files["poem-tiles.wasm"][0]
          and hdr.get("content-type") == "application/wasm" and "accept-encoding" in hdr.get("vary", "").lower(),
          "a client that accepts gzip gets the precompressed body of the same type")
    st, body, hdr = get("/poem-tiles.wasm", {"Accept-Encoding": "gzip;q=0, identity"})
    check(st == 200 and "content-encoding" not in hdr and body == files["poem-tiles.wasm"][0],
          "a client that refuses gzip gets the plain body")
    st, body, hdr = get("/poem-tiles.wasm")
    etag = hdr.get("etag", "")
    check(etag.startswith('"') and hdr.get("cache-control") == "no-cache", "an unhashed file is revalidated by its ETag")
    st, body, hdr2 = get("/poem-tiles.wasm", {"If-None-Match": etag})
    check(st == 304 and body == b"", "an unchanged file is answered 304 without a body")
    os.utime(os.path.join(www, "poem-tiles.wasm"), (time.time() + 5, time.time() + 5))
    st, body, hdr3 = get("/poem-tiles.wasm", {"If-None-Match": etag})
    check(st == 200 and hdr3.get("etag") != etag, "a changed file gets a new ETag and its body")
    st, body, hdr = get("/poem-tiles.3f9a2b1c.js")
    check("immutable" in hdr.get("cache-control", "") and "max-age=31536000" in hdr.get("cache-control", ""),
          "a file with a hash in its name may be kept for a year")

    for path in ["/../secret.txt", "/%2e%2e/secret.txt", "/fonts/..%2f..%2fsecret.txt", "/fonts/%2e%2e/%2e%2e/secret.txt",
                 "/link.txt", "/.hidden", "/fonts/..\\..\\secret.txt", "/%00index.html", "/nothing.js", "/fonts"]:
        sock = raw_socket(s.port)
        sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
        sock.close()
        check(data.split(b" ")[1] in (b"404", b"400") and b"outside" not in data and b"dot file" not in data,
              "%s is refused (%s)" % (path, data.split(b"\r\n")[0].decode()))
    check(upload(s.port, "春曉", "web", 10, 80)[0] == 200 and names(query(s.port, "春曉", "春曉")[1]) == ["web"],
          "the API is served next to the files")
    check(request(s.port, "GET", "/healthz")[0] == 200, "healthz is still the service's")
    # HTTP details: HEAD, a bare 304, codings without regard to case, brotli when a copy exists.
    st, body, hdr = request(s.port, "HEAD", "/poem-tiles.wasm")
    check(st == 200 and body == "" and hdr.get("Content-Length") == str(len(files["poem-tiles.wasm"][0])),
          "HEAD of a file gives its headers and length without the body (%s %s)" % (st, hdr.get("Content-Length")))
    sock = raw_socket(s.port)
    sock.sendall(b"GET /poem-tiles.3f9a2b1c.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nIf-None-Match: *\r\n\r\n")
    head = read_all(sock).split(b"\r\n\r\n")[0].lower()
    check(head.startswith(b"http/1.1 304") and b"content-length" not in head, "a 304 carries no Content-Length")
    st, body, hdr = get("/poem-tiles.wasm", {"Accept-Encoding": "GZIP"})
    check(hdr.get("content-encoding") == "gzip", "Accept-Encoding is matched without regard to case")
    with open(os.path.join(www, "poem-tiles.wasm.br"), "wb") as f:
        f.write(b"brotli bytes")
    st, body, hdr = get("/poem-tiles.wasm", {"Accept-Encoding": "gzip, br"})
    check(hdr.get("content-encoding") == "br" and body == b"brotli bytes", "a .br copy is offered to a client that takes br")
    s.stop()

    # Big files: memory does not grow with the file for clients that do not read, and a slow
    # reader gets the whole file (the limit is on each piece, not the transfer).
    big = os.urandom(3 * 1024 * 1024)
    with open(os.path.join(www, "big.wasm"), "wb") as f:
        f.write(big)
    s = Server(work, "--data", os.path.join(work, "data-big"), "--web", www, "--quiet", "--body-timeout-ms", "3000",
               "--max-per-address", "0")

    def hwm_kb():
        with open("/proc/%d/status" % s.proc.pid) as f:
            return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))

    def replying(sock):
        """The server has begun the reply: its first bytes wait in the socket."""
        try:
            return len(sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)) > 0
        except BlockingIOError:
            return False

    base = hwm_kb()
    stalled = []
    for _ in range(100):
        sock = raw_socket(s.port)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.sendall(b"GET /big.wasm HTTP/1.1\r\nHost: x\r\n\r\n")
        stalled.append(sock)
    # The peak is read once every reply has begun and the server has nothing left to do: each
    # transfer waits on a full socket.
    check(wait_until(lambda: all(replying(sock) for sock in stalled), 30),
          "every client that does not read has the start of its reply (%d of 100)" % sum(map(replying, stalled)))
    check(wait_until(lambda: idle_for(s.proc.pid, 0.2), 30), "then the server goes idle with the transfers blocked")
    grown = (hwm_kb() - base) / 1024
    print("     peak memory grew %.1f MB with 100 clients not reading a 3 MB file" % grown)
    check(grown < 100, "100 clients not reading a 3 MB file do not cost a copy each (%.1f MB)" % grown)
    for sock in stalled:
        sock.close()
    slow = raw_socket(s.port)
    # A receive buffer of a loopback segment at least: a smaller window than that is reopened
    # only by the sender's probe, some 200 ms a read, which would set the pace instead.
    slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    slow.sendall(b"GET /big.wasm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    got = b""
    t0 = time.monotonic()
    slow.settimeout(10)
    while True:  # about 600 KB/s: five seconds, longer than the body timeout
        try:
            chunk = slow.recv(16384)
        except socket.timeout:
            break
        if not chunk:
            break
        got += chunk
        ahead = len(got) / 600000 - (time.monotonic() - t0)
        if ahead > 0:
            time.sleep(ahead)
    slow.close()
    body = got.split(b"\r\n\r\n", 1)[-1]
    took = time.monotonic() - t0
    print("     a slow reader got %d of %d bytes in %.1f s" % (len(body), len(big), took))
    check(body == big and took > 3.0,
          "a reader slower than the body timeout allows for the whole file gets all of it (%.1f s)" % took)
    s.stop()


def descriptor_limit(n):
    """A preexec_fn that gives the child at most n descriptors (soft and hard limit alike)."""
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))


def cpu_seconds(pid):
    """The process's user and system CPU time so far, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_for(pid, seconds):
    """True when the process used less than a tenth of a core over the next given seconds."""
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return cpu_seconds(pid) - before < seconds / 10


def group_descriptors(work):
    # At start: a limit that cannot hold --max-connections lowers the cap and says so; one
    # that holds hardly anything refuses to start.
    s = Server(work, "--data", os.path.join(work, "low"), "--threads", "2", "--max-connections", "1024",
               preexec_fn=descriptor_limit(256))
    check(re.search(r"descriptor limit 256 holds \d+ connections: --max-connections lowered from 1024", s.log_text()),
          "a descriptor limit below the cap lowers the cap, saying so: " + s.log_text().strip()[-200:])
    check(answers(s.port), "and the server serves")
    check(s.stop() == 0, "and stops with 0")
    tiny = subprocess.run([SERVER, "--listen", "127.0.0.1:0", "--data", os.path.join(work, "tiny"), "--threads", "2"],
                          capture_output=True, timeout=60, preexec_fn=descriptor_limit(40))
    check(tiny.returncode == 1 and b"too small to serve" in tiny.stderr,
          "a limit that holds almost no connection refuses the start (%s: %r)" % (tiny.returncode, tiny.stderr[-200:]))

    # Descriptors running out below the cap (the limit lowered under the running server, as
    # other files would take them): the waiting connections must not make the accepts spin.
    # Plain HTTP only: under the sanitizers, UBSan's vptr check reads memory through a pipe it
    # opens, and with no descriptor left it reports "invalid vptr" for sound objects (seen on
    # the TLS path's error categories); the accept path is the same with or without TLS.
    limit = 200
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))  # this side holds them all
    s = Server(work, "--data", os.path.join(work, "out"), "--threads", "2", "--max-connections", "1000",
               "--max-per-address", "0", "--header-timeout-ms", "60000", "--idle-timeout-ms", "60000",
               preexec_fn=descriptor_limit(1400))
    check(answers(s.port), "the server answers before the descriptors run out")
    subprocess.run(["prlimit", "--pid", str(s.proc.pid), "--nofile=%d:%d" % (limit, limit)], check=True)
    held = []
    for _ in range(limit + 150):  # more than the server can take: the rest wait in its backlog
        h = raw_socket(s.port)
        h.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n")  # headers never end: none is idle, none can be closed
        held.append(h)
    open_fds = lambda: len(os.listdir("/proc/%d/fd" % s.proc.pid))  # noqa: E731
    check(wait_until(lambda: open_fds() >= limit - 2, 30), "the server runs out of descriptors (%d of %d)" % (open_fds(), limit))
    # Its CPU share is read over two seconds at least, and until it has closed a waiting client
    # (it tries again every 100 ms).
    before, t0 = cpu_seconds(s.proc.pid), time.monotonic()
    check(wait_until(lambda: any(closed_by_server(h) for h in held), 30), "a waiting client is closed")
    time.sleep(max(0.0, t0 + 2.0 - time.monotonic()))
    share = (cpu_seconds(s.proc.pid) - before) / (time.monotonic() - t0)
    print("     CPU with descriptors exhausted: %.0f %% of one core (2 network threads)" % (100 * share))
    check(share < 0.3, "with descriptors exhausted the server does not spin (%.0f %% of a core)" % (100 * share))
    check(s.proc.poll() is None, "and keeps running")
    told = sum(closed_by_server(h) for h in held)
    check(0 < told < len(held) - limit // 2,
          "waiting clients are closed at once through the spare descriptor, a few a second (%d of %d)" % (told, len(held)))
    for h in held:
        h.close()
    check(wait_until(lambda: answers(s.port), 30), "/healthz is answered once the connections are released")
    check(s.stop() == 0, "SIGTERM afterwards ends the server with 0")
    report = "runtime error" in s.log_text() or "Sanitizer" in s.log_text()
    check(not report, "no sanitizer report" + (": " + s.log_text()[-1500:] if report else ""))


def main():
    work = tempfile.mkdtemp(prefix="pt-server-%s-" % GROUP)
    try:
        {"sqlite": group_sqlite, "https": group_https, "limits": group_limits,
         "durability": group_durability, "postgres": group_postgres, "web": group_web,
         "hostile": group_hostile, "attacks": group_attacks, "descriptors": group_descriptors}[GROUP](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status())


if __name__ == "__main__":
    main()
