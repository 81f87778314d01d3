#!/usr/bin/env python3
"""Two service hosts behind one nginx front, one PostgreSQL, each on a host of its own: network
namespaces made by this test on a bridge of their own (no other network is reached). A client
host uploads through the front; one service host is killed (the process with kill -9 and its
link cut); the front goes on serving from the other, and every upload that was acknowledged is
found in the database.

Usage: two_hosts.py SERVER_BINARY WORK_DIR     (root; exits 77 when namespaces cannot be made)
       two_hosts.py --load ...                 (the client's part, run inside its namespace)
"""
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

SKIP = 77
NET = "10.77.%d.%d"  # addresses inside this test's own namespaces only
ROLES = ["front", "svc1", "svc2", "db", "client"]
TITLE = "靜夜思"
# The front's limits: a request already sent to the dead host waits READ_TIMEOUT, one that
# cannot connect waits CONNECT_TIMEOUT and goes to the other host.
READ_TIMEOUT = 2
CONNECT_TIMEOUT = 1


def addr(i):
    return NET % (0, i + 1)


# --- The client's part -----------------------------------------------------------------------

def load(front, victim_pid, victim_ns, before_s, after_s, threads):
    """Uploads unique names through the front from several threads; kills the victim host
    after before_s seconds; goes on for after_s more. Prints one JSON object."""
    results = []  # (thread, n, sent_at, answered_at, status)
    lock = threading.Lock()
    start = time.monotonic()
    end = start + before_s + after_s
    kill_at = start + before_s

    def worker(t):
        n = 0
        conn = None
        while time.monotonic() < end and n < 20000:
            name = "t%dn%d" % (t, n)
            body = urllib.parse.urlencode({"poem": TITLE, "time": 5 + n % 400, "score": 60, "playerName": name,
                                           "level": 1})
            sent = time.monotonic()
            status = 0
            try:
                if conn is None:
                    conn = http.client.HTTPConnection(front, 8080, timeout=10)
                conn.request("POST", "/App/UploadRecord.php", body=body,
                             headers={"Content-Type": "application/x-www-form-urlencoded"})
                r = conn.getresponse()
                r.read()
                status = r.status
            except Exception:
                conn = None
            with lock:
                results.append((name, sent - start, time.monotonic() - start, status))
            n += 1

    pool = [threading.Thread(target=worker, args=(t,)) for t in range(threads)]
    for p in pool:
        p.start()
    time.sleep(max(0.0, kill_at - time.monotonic()))
    killed = time.monotonic() - start
    os.kill(victim_pid, signal.SIGKILL)
    subprocess.run(["ip", "-n", victim_ns, "link", "set", "eth0", "down"], check=True)
    for p in pool:
        p.join(60)
    # A board read through the front once the victim is gone.
    conn = http.client.HTTPConnection(front, 8080, timeout=10)
    conn.request("POST", "/App/GetRecord_Game.php", body=urllib.parse.urlencode({"P1": TITLE, "P2": TITLE, "level": 1}),
                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    r = conn.getresponse()
    board = r.read().decode()
    print(json.dumps({"killed": killed, "results": results, "board_status": r.status, "board": board[:2000]}))


# --- The hosts ----------------------------------------------------------------------------

class Cluster:
    def __init__(self, work, server):
        self.work = work
        self.server = server
        tag = "pt%d" % os.getpid()
        self.lan = tag + "-lan"
        self.ns = {role: "%s-%s" % (tag, role) for role in ROLES}
        self.made = []
        self.procs = []

    def sh(self, *cmd, **kw):
        return subprocess.run(list(cmd), check=True, capture_output=True, text=True, **kw)

    def in_ns(self, role, *cmd):
        return ["ip", "netns", "exec", self.ns[role], *cmd]

    def build_network(self):
        for name in [self.lan, *self.ns.values()]:
            self.sh("ip", "netns", "add", name)
            self.made.append(name)
        self.sh("ip", "-n", self.lan, "link", "add", "br0", "type", "bridge")
        self.sh("ip", "-n", self.lan, "link", "set", "br0", "up")
        for i, role in enumerate(ROLES):
            ns = self.ns[role]
            self.sh("ip", "-n", self.lan, "link", "add", "p%d" % i, "type", "veth", "peer", "name", "eth0", "netns", ns)
            self.sh("ip", "-n", self.lan, "link", "set", "p%d" % i, "master", "br0", "up")
            self.sh("ip", "-n", ns, "addr", "add", addr(i) + "/24", "dev", "eth0")
            self.sh("ip", "-n", ns, "link", "set", "eth0", "up")
            self.sh("ip", "-n", ns, "link", "set", "lo", "up")

    def start_postgres(self):
        bindir = os.environ.get("PG_BINDIR", "/usr/lib/postgresql/15/bin")
        pgdir = os.path.join(self.work, "pg")
        sock = os.path.join(self.work, "pgsock")
        os.makedirs(sock)
        shutil.chown(self.work, "postgres")
        shutil.chown(sock, "postgres")
        os.chmod(self.work, 0o755)
        as_pg = ["runuser", "-u", "postgres", "--"]
        self.sh(*as_pg, os.path.join(bindir, "initdb"), "-D", pgdir, "-U", "postgres", "-A", "trust", "--no-sync")
        with open(os.path.join(pgdir, "pg_hba.conf"), "a") as f:
            f.write("host all all %s/24 trust\n" % (NET % (0, 0)))
        self.pg_ctl = as_pg + [os.path.join(bindir, "pg_ctl"), "-D", pgdir]
        self.sh(*self.in_ns("db", *self.pg_ctl, "-w", "-l", os.path.join(self.work, "pg.log"), "-o",
                            "-p 5432 -k %s -c listen_addresses=%s" % (sock, addr(ROLES.index("db"))), "start"))
        self.db_url = "postgresql://postgres@%s:5432/postgres" % addr(ROLES.index("db"))

    def start_service(self, role):
        titles = os.path.join(self.work, "titles.txt")
        with open(titles, "w", encoding="utf-8") as f:
            f.write(TITLE + "\n")
        env = dict(os.environ)
        env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server",
                                                             "lsan.supp")
        log = open(os.path.join(self.work, role + ".log"), "wb")
        p = subprocess.Popen(self.in_ns(role, self.server, "--listen", addr(ROLES.index(role)) + ":8443", "--db",
                                        self.db_url, "--titles", titles, "--trust-proxy", "--rate-limit", "0", "--quiet"),
                             stdout=subprocess.PIPE, stderr=log, env=env)
        line = p.stdout.readline().decode()
        if "listening on" not in line:
            raise RuntimeError("%s did not start: %r" % (role, line))
        self.procs.append(p)
        return p

    def start_front(self):
        ng = os.path.join(self.work, "nginx")
        os.makedirs(ng)
        conf = os.path.join(ng, "nginx.conf")
        upstreams = "".join("    server %s:8443 max_fails=1 fail_timeout=10s;\n" % addr(ROLES.index(r))
                            for r in ("svc1", "svc2"))
        with open(conf, "w") as f:
            f.write("""daemon off;
worker_processes 2;
pid {ng}/nginx.pid;
error_log {ng}/error.log;
events {{ worker_connections 512; }}
http {{
  log_format up '$request_uri $status $upstream_addr $upstream_status';
  access_log {ng}/access.log up;
  client_body_temp_path {ng}; proxy_temp_path {ng}; fastcgi_temp_path {ng};
  uwsgi_temp_path {ng}; scgi_temp_path {ng};
  upstream poem_tiles {{
    zone poem_tiles 64k;  # the workers share what they know of each host
{up}    keepalive 16;
  }}
  server {{
    listen {front}:8080;
    location / {{
      proxy_pass http://poem_tiles;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_next_upstream error timeout http_502 http_503;
      proxy_connect_timeout {connect_timeout}s;
      proxy_read_timeout {read_timeout}s;
    }}
  }}
}}
""".format(ng=ng, up=upstreams, front=addr(0), read_timeout=READ_TIMEOUT, connect_timeout=CONNECT_TIMEOUT))
        log = open(os.path.join(ng, "stderr.log"), "wb")
        p = subprocess.Popen(self.in_ns("front", "nginx", "-c", conf, "-p", ng), stdout=log, stderr=log)
        self.procs.append(p)
        self.access_log = os.path.join(ng, "access.log")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            r = subprocess.run(self.in_ns("client", sys.executable, "-c", """
import http.client
c = http.client.HTTPConnection("%s", 8080, timeout=2)
c.request("GET", "/healthz")
raise SystemExit(0 if c.getresponse().status == 200 else 1)""" % addr(0)), capture_output=True)
            if r.returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("the front never answered: " + open(os.path.join(ng, "stderr.log")).read()[-2000:])

    def export_names(self, via):
        r = subprocess.run(self.in_ns(via, self.server, "--db", self.db_url, "admin", "export"), capture_output=True,
                           text=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if r.returncode != 0:
            raise RuntimeError("admin export failed: " + r.stderr)
        return set(l.split("\t")[3] for l in r.stdout.splitlines()[1:])

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if hasattr(self, "pg_ctl"):
            subprocess.run(self.in_ns("db", *self.pg_ctl, "-w", "-m", "immediate", "stop"), capture_output=True)
        for name in reversed(self.made):
            subprocess.run(["ip", "netns", "del", name], capture_output=True)


def main():
    if sys.argv[1] == "--load":
        front, pid, ns, before, after, threads = sys.argv[2:8]
        load(front, int(pid), ns, float(before), float(after), int(threads))
        return 0
    server, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if os.geteuid() != 0 or not shutil.which("ip") or not shutil.which("nginx"):
        print("skipped: needs root, ip and nginx")
        return SKIP
    c = Cluster(work, server)
    failures = []

    def check(cond, what):
        print(("ok   " if cond else "FAIL ") + what, flush=True)
        if not cond:
            failures.append(what)

    try:
        try:
            c.build_network()
        except subprocess.CalledProcessError as e:
            print("skipped: network namespaces cannot be made here (%s)" % e.stderr.strip())
            return SKIP
        c.start_postgres()
        svc1 = c.start_service("svc1")
        c.start_service("svc2")
        c.start_front()
        before, after = 2.0, 6.0
        r = subprocess.run(c.in_ns("client", sys.executable, os.path.abspath(__file__), "--load", addr(0), str(svc1.pid),
                                   c.ns["svc1"], str(before), str(after), "8"),
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise RuntimeError("the client failed: " + r.stderr[-3000:])
        out = json.loads(r.stdout)
        killed = out["killed"]
        results = out["results"]
        acked = [name for name, _, _, status in results if status == 200]
        refused = [(name, status) for name, _, _, status in results if status != 200]
        after_kill = [(name, sent, done, st) for name, sent, done, st in results if sent > killed]
        acked_after = [x for x in after_kill if x[3] == 200]
        # Once the front has given up on whatever it had sent to the dead host, every upload
        # is acknowledged by the other one.
        settled = killed + READ_TIMEOUT + CONNECT_TIMEOUT + 1.0
        late = [x for x in results if x[1] > settled]
        upstreams = {}
        for line in open(c.access_log):
            parts = line.split()
            if len(parts) >= 3 and parts[0] == "/App/UploadRecord.php":
                for a in parts[2].split(","):
                    upstreams[a.strip()] = upstreams.get(a.strip(), 0) + 1
        print("     %d uploads sent, %d acknowledged (%d of them after the kill at %.2f s), %d not"
              % (len(results), len(acked), len(acked_after), killed, len(refused)))
        statuses = {}
        for _, st in refused:
            statuses[st or "no answer"] = statuses.get(st or "no answer", 0) + 1
        print("     not acknowledged, by answer: %s" % statuses)
        print("     uploads each upstream was asked for: %s" % upstreams)
        first_after = min((done for _, sent, done, st in acked_after), default=None)
        if first_after is not None:
            print("     first upload acknowledged %.0f ms after the kill" % ((first_after - killed) * 1000))
        check(upstreams.get(addr(1) + ":8443", 0) > 0 and upstreams.get(addr(2) + ":8443", 0) > 0,
              "before the kill the front spread the uploads over both service hosts")
        check(len(acked_after) > 0, "the front goes on acknowledging uploads after one service host is killed")
        check(late and all(x[3] == 200 for x in late),
              "every upload sent from %.1f s after the kill on is acknowledged, by the remaining host (%d of %d)"
              % (settled - killed, sum(x[3] == 200 for x in late), len(late)))
        shown = [rec.split("|")[1] for piece in out["board"].split("&List&") for rec in piece.split("&Record&")
                 if "|" in rec]
        check(out["board_status"] == 200 and shown and set(shown) <= set(acked),
              "after the kill the front serves the board, made of acknowledged uploads (%d, %d rows)"
              % (out["board_status"], len(shown)))
        stored = c.export_names("svc2")
        missing = [n for n in acked if n not in stored]
        check(acked and not missing, "all %d acknowledged uploads are in the database (%d missing%s)"
              % (len(acked), len(missing), ": " + ", ".join(missing[:10]) if missing else ""))
    finally:
        c.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
