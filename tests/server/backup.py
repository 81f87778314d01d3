#!/usr/bin/env python3
"""The operator's SQLite backups through the real poem-tiles-server: a copy taken under
upload load holds every upload acknowledged before it began and checks clean; check finds
damage; restore refuses a running service and bad copies, keeps what it replaces, and the
service serves the restored rows.

Usage: backup.py SERVER_BINARY
"""
import http.client
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from checks import check, status, wait_until
from server_process import LSAN_SUPPRESSIONS, ServerProcess

SERVER = os.path.abspath(sys.argv[1])
LSAN = "suppressions=" + LSAN_SUPPRESSIONS
TITLE = "靜夜思"


def run(*args):
    r = subprocess.run([SERVER, *args], capture_output=True, text=True, timeout=60,
                       env=dict(os.environ, LSAN_OPTIONS=LSAN))
    return r.returncode, r.stdout, r.stderr


def start(work, data):
    titles = os.path.join(work, "titles.txt")
    with open(titles, "w", encoding="utf-8") as f:
        f.write(TITLE + "\n")
    return ServerProcess(SERVER, work, "--data", data, "--titles", titles, "--rate-limit", "0", "--quiet")


def post(port, path, fields):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("POST", path, urllib.parse.urlencode(fields), {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    return r.status, r.read().decode()


def names_in(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return set(row[0] for row in db.execute("SELECT player_name FROM records")), \
            db.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        db.close()


def main():
    work = tempfile.mkdtemp(prefix="pt-backup-")
    data = os.path.join(work, "data")
    try:
        server = start(work, data)
        port = server.port
        acked, stop = [], threading.Event()
        lock = threading.Lock()

        def hammer(t):
            n = 0
            while not stop.is_set() and n < 50000:
                name = "b%dn%d" % (t, n)
                n += 1
                st, _ = post(port, "/App/UploadRecord.php",
                             {"poem": TITLE, "time": n % 400 + 5, "score": 60, "playerName": name, "level": 1})
                if st == 200:
                    with lock:
                        acked.append(name)

        pool = [threading.Thread(target=hammer, args=(t,)) for t in range(6)]
        for p in pool:
            p.start()
        def acknowledged():
            with lock:
                return len(acked)

        # The backup begins once the load is under way (that many uploads acknowledged), and the
        # load goes on until uploads are acknowledged after it too.
        check(wait_until(lambda: acknowledged() >= 500, 60),
              "uploads are acknowledged before the backup (%d)" % acknowledged())
        with lock:
            before = list(acked)
        copy = os.path.join(work, "copy.sqlite3")
        rc, out, err = run("--data", data, "admin", "backup", copy)
        after = acknowledged()
        check(wait_until(lambda: acknowledged() >= after + 20, 60),
              "the uploads go on after the backup (%d more)" % (acknowledged() - after))
        stop.set()
        for p in pool:
            p.join(30)
        check(rc == 0 and "backed up" in out, "admin backup under upload load succeeds (%s%s)" % (out.strip(), err.strip()))
        stored, integrity = names_in(copy)
        missing = [n for n in before if n not in stored]
        check(integrity == "ok", "the copy opens and passes SQLite's integrity check")
        check(len(before) > 0 and not missing, "the copy holds all %d uploads acknowledged before the backup began "
              "(%d missing)" % (len(before), len(missing)))
        check(not os.path.exists(copy + "-wal"), "the copy is one file")
        rc, _, err = run("--data", data, "admin", "backup", copy)
        check(rc != 0 and "exists" in err, "a backup onto an existing file is refused (%s)" % err.strip())
        rc, out, _ = run("--data", data, "admin", "check")
        check(rc == 0 and out.startswith("ok"), "admin check passes the live database (%s)" % out.strip())

        # Restore: refused while the service runs, and for copies that are not sound.
        rc, _, err = run("--data", data, "admin", "restore", copy)
        check(rc != 0 and "running" in err, "restore into the running service's folder is refused (%s)" % err.strip())
        junk = os.path.join(work, "junk.sqlite3")
        with open(junk, "wb") as f:
            f.write(b"not a database at all" * 100)
        foreign = os.path.join(work, "foreign.sqlite3")
        db = sqlite3.connect(foreign)
        db.execute("CREATE TABLE other (x)")
        db.commit()
        db.close()
        check(server.stop() == 0, "the service stops cleanly")
        live_names, _ = names_in(os.path.join(data, "records.sqlite3"))
        for bad, why in ((junk, "a file that is not a database"), (foreign, "a database without the records"),
                         (os.path.join(work, "absent.sqlite3"), "a missing file")):
            rc, _, err = run("--data", data, "admin", "restore", bad)
            check(rc != 0 and err.strip(), "restore refuses %s (%s)" % (why, err.strip()))
        check(names_in(os.path.join(data, "records.sqlite3"))[0] == live_names,
              "a refused restore leaves the data folder as it was")
        rc, out, err = run("--data", data, "admin", "restore", copy)
        check(rc == 0 and "restored" in out, "restore into the stopped folder succeeds (%s%s)" % (out.strip(), err.strip()))
        kept = [f for f in os.listdir(data) if f.startswith("records.sqlite3.before-restore-")]
        check(len(kept) == 1 and names_in(os.path.join(data, kept[0]))[0] == live_names,
              "the database it replaced is kept whole beside it")
        server = start(work, data)
        port = server.port
        restored = names_in(os.path.join(data, "records.sqlite3"))[0]
        st, board = post(port, "/App/GetRecord_Game.php", {"P1": TITLE, "P2": TITLE, "level": 1})
        check(restored == stored and st == 200 and board.count("&Record&") > 0,
              "the service serves the restored rows (%d of them)" % len(restored))
        server.stop()

        # check finds damage in the file.
        broken = os.path.join(work, "broken")
        os.makedirs(broken)
        shutil.copy(copy, os.path.join(broken, "records.sqlite3"))
        with open(os.path.join(broken, "records.sqlite3"), "r+b") as f:
            f.seek(4096)  # the second page (the root of a table) overwritten whole
            f.write(b"\xff" * 4096)
        rc, _, err = run("--data", broken, "admin", "check")
        check(rc == 1 and err.strip(), "admin check reports a damaged database (%s)" % err.strip()[:200])
        rc, _, err = run("--data", os.path.join(work, "nowhere"), "admin", "check")
        check(rc == 1 and not os.path.exists(os.path.join(work, "nowhere")),
              "admin check on a mistyped folder says so and creates nothing (%s)" % err.strip())
        rc, _, err = run("--db", "postgresql://nobody@127.0.0.1:1/x", "admin", "backup", copy + ".2")
        check(rc == 2 and "pg_dump" in err, "on PostgreSQL backup points at pg_dump (%s)" % err.strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return status()


if __name__ == "__main__":
    sys.exit(main())
