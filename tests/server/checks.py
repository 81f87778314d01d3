"""The checks of the service's Python tests: each prints "ok" or "FAIL" with what it checked,
and a run goes on after a failure so that it reports every one; status() ends the run."""
import time

FAILURES = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        FAILURES.append(what)


def status():
    """The run's exit status: 0 when every check held, else 1 after saying how many failed."""
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


def wait_until(cond, seconds):
    """Polls cond until it holds or the time is up; True when it held."""
    deadline = time.monotonic() + seconds
    while not cond():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True
