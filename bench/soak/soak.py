"""Memory over many games: drives the real game (--automation, SDL's dummy drivers, 1280 x 720)
through round trips menu -> game (solved by drags, Easy) -> result -> menu -> leaderboard ->
menu, one player and two players in turn, a different poem each time (theme i % 8, poem i // 8),
against the game's own leaderboard service started on a free loopback port. Prints the game's
resident memory (VmRSS, and the peak VmHWM) and its open file descriptors after the first
round trip and after every 10th, and the ratio of the last to the first.

Usage: python3 bench/soak/soak.py BINARY [ROUND_TRIPS] [WORK_DIR]   (bench/soak/run.sh builds it)
"""
import os
import re
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from driver import Game, both_ready, centre, scroll_into_view  # noqa: E402
from menu_flows import Menu  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def status(pid):
    got = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                got[key] = int(value.split()[0]) / 1024
    got["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
    return got


class Soak:
    def __init__(self, game, work):
        self.game = game
        self.menu = Menu(game, work, "chs")

    def ask(self, line, ok=True):
        return self.game.ask(line, ok)

    def tap(self, name):
        self.ask("tap " + name)

    def menu_state(self):
        return self.game.state()["MenuController"]["nowState"]

    def to_players(self):
        for _ in range(10):
            state = self.menu_state()
            if os.environ.get("SOAK_DEBUG"):
                print("menu state", state, flush=True)
            if state == "Player":
                return
            self.ask("until BackBtn shown 10")  # hidden while a list loads
            self.tap("BackBtn")
            self.ask("wait 1")
        self.game.fail("Back never reached the player screen")

    def solve_board(self, k, two):
        """One move on board k: the right tile onto the first answer slot that needs one."""
        board = self.game.state()["GameController"]
        if board.get(f"player{k + 1}_isComplete"):
            return False
        want = board[f"player{k + 1}_myAns"]
        elements = self.game.tree()
        by_path = {e["path"]: e for e in elements}
        index = rf"\[{k}\]" if two else r"(\[0\])?"
        slots = [e for e in elements
                 if re.search(rf"/AnsParent{index}/AnsLine(\[\d+\])?/(ansObj|comObj)(\[\d+\])?$", e["path"])]
        offered = [e for e in elements if re.search(rf"/SelectParent{index}/selectObj(\[\d+\])?$", e["path"])]

        def text(path):
            label = by_path.get(path + "/ItemObj/Text")
            return label["text"] if label else None

        for i, s in enumerate(slots):
            if i >= len(want) or text(s["path"]) == want[i]:
                continue
            source = next((o for o in offered if text(o["path"]) == want[i]), None)
            if source is None:
                return False  # the part is changing
            (x1, y1), (x2, y2) = centre(source), centre(s)
            self.ask(f"drag {x1:.1f} {y1:.1f} {x2:.1f} {y2:.1f} 3")
            return True
        return False

    def play(self, two):
        for _ in range(400):
            gc = self.game.state()["GameController"]
            if gc["nowState"] != "Start":
                return
            moved = False
            for k in range(2 if two else 1):
                moved = self.solve_board(k, two) or moved
            self.ask("wait 0.35")  # the drop is checked 0.25 s later
        self.game.fail("the poem does not end")

    def round_trip(self, i, first):
        two = i % 2 == 1
        theme, poem = i % 8, i // 8
        if first:
            self.tap("StartBtn")
            self.ask("wait 1.2")
        else:
            self.to_players()
        if two:
            self.tap("TwoPlayersBtn")
            self.ask("wait 1.2")
            self.tap("SharedPoemBtn")
        else:
            self.tap("OnePlayerBtn")
        self.ask(f"until Theme{theme} shown 10")
        self.ask("wait 1.2")
        # The last row of themes is cut by the list's edge in a 1280 x 720 window.
        scroll_into_view(self.game, "ThemeList", f"Theme{theme}")
        self.tap(f"Theme{theme}")
        self.ask(f"until Poem{poem} shown 10")
        self.ask("wait 1.2")
        self.menu.scroll_into_view(f"Poem{poem}")
        self.tap(f"Poem{poem}")
        self.ask("until EasyBtn shown 10")
        self.ask("wait 1")
        self.tap("EasyBtn")
        self.ask(f"until {'ReadyBtn' if two else 'StartBtn'} shown 20")
        self.ask("wait 1")
        if two:
            both_ready(self.game)
        else:
            self.tap("StartBtn")
        self.ask("until couldObj hidden 10")
        self.play(two)
        self.ask("until ResultPanel shown 20")
        self.ask("wait 1.5")
        self.tap("ResultPanel/Tomenu")
        self.ask("until Theme0 shown 20")
        self.ask("wait 1.2")
        # The leaderboard of the poem just played.
        self.tap("MenuBtn")
        self.ask("wait 0.8")
        self.tap("MenuDrawer/RatingBtn")
        self.ask("until RatingEasyBtn shown 10")
        self.ask("wait 1")
        self.tap("RatingEasyBtn")
        self.ask("wait 2")


def main():
    binary = sys.argv[1]
    trips = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="pt-soak-")
    os.makedirs(work, exist_ok=True)
    os.environ["POEM_TILES_SERVICE_URL"] = f"http://127.0.0.1:{free_port()}"
    os.environ.pop("POEM_TILES_LOCAL_SERVER", None)  # the game starts its own service there
    game = Game(binary, work, "--size", "1280x720")
    soak = Soak(game, work)
    pid = game.proc.pid
    started = time.time()
    print(f"Soak of {binary}: {trips} round trips, 1280x720, dummy drivers; service at {os.environ['POEM_TILES_SERVICE_URL']}")
    print(f"{'after':>12} {'RSS MB':>8} {'peak MB':>8} {'fds':>5} {'minutes':>8}")
    first = None
    game.ask("until StartBtn shown 20")
    game.ask("wait 1")
    s = status(pid)
    print(f"{'title':>12} {s['VmRSS']:8.1f} {s['VmHWM']:8.1f} {s['fds']:5d} {0:8.1f}", flush=True)
    for i in range(trips):
        soak.round_trip(i, i == 0)
        n = i + 1
        if n == 1 or n % 10 == 0 or n == trips:
            s = status(pid)
            first = first or s
            print(f"{str(n) + ' trips':>12} {s['VmRSS']:8.1f} {s['VmHWM']:8.1f} {s['fds']:5d} "
                  f"{(time.time() - started) / 60:8.1f}", flush=True)
    ratio = s["VmRSS"] / first["VmRSS"]
    print(f"RSS after {trips} / after 1: {ratio:.2f}x (target at most 1.30x: {'met' if ratio <= 1.3 else 'NOT met'}); "
          f"descriptors {first['fds']} -> {s['fds']} ({'flat' if s['fds'] <= first['fds'] else 'grew'})")
    game.ask("quit")
    game.proc.wait(timeout=30)


if __name__ == "__main__":
    main()
