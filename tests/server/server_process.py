"""Starts poem-tiles-server for the Python tests: a free loopback port that the server picks
itself (--listen 127.0.0.1:0) and names on its first line, stderr into a log file, and the
request log kept line by line as it comes (and copied into the log)."""
import os
import re
import subprocess
import threading
import time

LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


class ServerProcess:
    def __init__(self, binary, work, *args, env=None, log_path=None, preexec_fn=None, read_log=True):
        """Runs `binary --listen 127.0.0.1:0 ARGS...`; raises RuntimeError when it does not start.
        preexec_fn runs in the child before the binary (to set its limits, say); with read_log
        False nothing reads what it prints after its first line (a stalled log reader)."""
        os.makedirs(work, exist_ok=True)
        self.binary = binary
        self.log_path = log_path or os.path.join(work, "server-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        env = dict(os.environ if env is None else env)
        env["LSAN_OPTIONS"] = "suppressions=" + LSAN_SUPPRESSIONS
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", *args], stdout=subprocess.PIPE,
                                     stderr=self.log, env=env, preexec_fn=preexec_fn)
        first = self.proc.stdout.readline().decode("utf-8", "replace")
        m = re.search(r"listening on 127\.0\.0\.1:(\d+)", first)
        if not m:
            status = self.proc.wait(20)
            raise RuntimeError("the server did not start (%r, status %s): %s" % (first, status, self.log_text()[-3000:]))
        self.port = int(m.group(1))
        self.first_line = first
        self.lines = []  # everything printed after the first line
        self.reader = threading.Thread(target=self._read, daemon=True) if read_log else None
        if self.reader:
            self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("utf-8", "replace"))
            self.log.write(raw)  # the child's stderr shares this file's offset
            self.log.flush()

    def log_text(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def stop(self, sig=None, timeout=20):
        """Sends sig (SIGTERM by default) and returns the exit status; kills it after timeout."""
        if sig is None:
            self.proc.terminate()
        else:
            self.proc.send_signal(sig)
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            print("     the server did not stop in time: " + self.log_text()[-2000:])
            self.proc.kill()
            rc = self.proc.wait()
        if self.reader:
            self.reader.join(5)
        return rc
