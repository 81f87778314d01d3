"""The driver of the real game for the end-to-end tests: starts `poem-tiles --automation` under
SDL's dummy drivers in an 800 x 600 window, sends one command a line and reads the JSON answer
(commands in docs/controls.md), and finds elements in the `tree` report. A failed check prints
the tail of the game's log and ends the test with "FAIL: ...".

    from driver import Game, one, solve_part

The game's clock and fades run on while the driver is busy, as they do on a loaded machine:
PT_E2E_DRIVER_PAUSE=0.5 makes the driver wait that many seconds before each write, which shows
a check that leans on the driver being quick (a run should pass with it as without it).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 800, 600
PAUSE = float(os.environ.get("PT_E2E_DRIVER_PAUSE") or 0)


class Game:
    def __init__(self, binary, work, *args, env=None):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   POEM_TILES_PREFS_DIR=os.path.join(work, "prefs"), **(env or {}))
        env.pop("PT_LOG", None)
        self.log_path = os.path.join(work, "game.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(
            [binary, "--automation", "--log", "--size", f"{WIDTH}x{HEIGHT}", "--seed", "3", *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env, text=True, bufsize=1)

    def ask(self, line, ok=True):
        return self.ask_all([line], ok)[0]

    def ask_all(self, lines, ok=True):
        """Sends the lines in one write and returns their answers in order. The game reads them
        together, so a command that answers at once (state, tree) after one that takes frames is
        answered in the frame the first one ends: no driver delay between an action and what it
        left on the screen, however slow the machine is."""
        if PAUSE:
            time.sleep(PAUSE)
        self.proc.stdin.write("".join(line + "\n" for line in lines))
        self.proc.stdin.flush()
        answers = []
        for line in lines:
            out = self.proc.stdout.readline()
            if not out:
                self.fail(f"no answer to {line!r}: the game ended (status {self.proc.wait()})")
            answer = json.loads(out)
            if answer["cmd"] != line:
                self.fail(f"answer to {answer['cmd']!r} came for {line!r}")
            if ok is not None and answer["ok"] != ok:
                self.fail(f"{line!r} answered {out.strip()}")
            answers.append(answer)
        return answers

    def fail(self, message):
        self.log.flush()
        with open(self.log_path) as f:
            tail = f.readlines()[-30:]
        sys.stderr.write("".join(tail))
        raise SystemExit(f"FAIL: {message}")

    def state(self):
        return self.ask("state")["controllers"]

    def tree(self):
        return self.ask("tree")["elements"]


def centre(e):
    x, y, w, h = e["rect"]
    return x + w / 2, y + h / 2


def one(elements, name, **want):
    found = [e for e in elements if e["name"] == name and all(e.get(k) == v for k, v in want.items())]
    if len(found) != 1:
        raise SystemExit(f"FAIL: {len(found)} shown elements named {name} {want or ''}")
    return found[0]


def solve_part(game, moves, board=None):
    """Drags the right tile onto every answer slot of the current part that needs one; board
    (0 or 1) names one of the two-player boards, None the one-player board."""
    want = game.state()["GameController"][f"player{(board or 0) + 1}_myAns"]
    elements = game.tree()
    by_path = {e["path"]: e for e in elements}
    which = "" if board is None else rf"\[{board}\]"
    slot = re.compile(rf"/AnsParent{which}/AnsLine(\[\d+\])?/(ansObj|comObj)(\[\d+\])?$")
    slots = [e for e in elements if slot.search(e["path"])]
    if len(slots) != len(want):
        game.fail(f"{len(slots)} answer slots for the part {want!r}")

    def tile_text(slot_path):
        label = by_path.get(slot_path + "/ItemObj/Text")
        return label["text"] if label else None

    offered = [e for e in elements if re.search(rf"/SelectParent{which}/selectObj(\[\d+\])?$", e["path"])]
    for i, s in enumerate(slots):
        if tile_text(s["path"]) == want[i]:
            continue
        source = next((o for o in offered if tile_text(o["path"]) == want[i]), None)
        if source is None:
            game.fail(f"no tile {want[i]!r} in the selection row for slot {i} of {want!r}")
        offered.remove(source)
        (x1, y1), (x2, y2) = centre(source), centre(s)
        device = "touch drag" if moves % 2 else "drag"  # mouse and finger in turn
        moved = game.ask(f"{device} {x1:.1f} {y1:.1f} {x2:.1f} {y2:.1f} 8")
        if moved["pressed"] != "ItemObj" and moved["pressed"] != "Text" and moved["pressed"] != "Edge":
            game.fail(f"the drag from {source['path']} pressed {moved['pressed']!r}, not the tile")
        moves += 1
        game.ask("wait 0.4")  # the drop is checked 0.25 s later
    return moves


def both_ready(game):
    """Taps both players' Ready on the two-player introduction and waits out the count that
    starts the race."""
    game.ask("tap IntroObj/ReadyBtn[0]")
    game.ask("tap IntroObj/ReadyBtn[1]")
    for _ in range(100):
        if game.state()["GameController"]["nowState"] == "Start":
            return
        game.ask("wait 0.1")
    game.fail("the count before the race did not end")


def solve_board(game, board, moves):
    """Solves one of the two-player boards (0 or 1) part by part, until it is complete;
    returns the moves made so far (mouse and finger take turns)."""
    for _ in range(40):
        if game.state()["GameController"][f"player{board + 1}_isComplete"]:
            return moves
        moves = solve_part(game, moves, board)
        game.ask("wait 0.6")
    game.fail(f"board {board + 1} does not end")


def solve(game):
    """Solves the running poem part by part, until the game leaves play."""
    moves, parts = 0, 0
    while game.state()["GameController"]["nowState"] == "Start":
        moves = solve_part(game, moves)
        game.ask("wait 0.5")
        parts += 1
        if parts > 40:
            game.fail("the poem does not end")


def scroll_into_view(game, view_name, item):
    """Drags the list up until item lies wholly inside its viewport."""
    for _ in range(20):
        elements = game.tree()
        vx, vy, vw, vh = one(elements, view_name)["rect"]
        target = one(elements, item)
        x, y, w, h = target["rect"]
        if y >= vy and y + h <= vy + vh:
            return
        cx = vx + vw / 2
        step = min(vh * 0.6, (y + h) - (vy + vh) + 10)
        game.ask(f"drag {cx:.1f} {vy + vh * 0.8:.1f} {cx:.1f} {vy + vh * 0.8 - step:.1f} 12")
        game.ask("wait 1.5")
    game.fail(f"{item} never came into view in {view_name}")


def server_program(binary):
    """The poem-tiles-server built beside the game binary; the test fails without it."""
    server_bin = os.path.join(os.path.dirname(os.path.abspath(binary)), "server", "poem-tiles-server")
    if not os.access(server_bin, os.X_OK):
        raise SystemExit(f"FAIL: no server program at {server_bin}")
    return server_bin


def new_run(work_root):
    """A fresh folder for one run under work_root (game logs, screenshots, data)."""
    os.makedirs(work_root, exist_ok=True)
    return tempfile.mkdtemp(dir=work_root, prefix="run.")


def keep_as_latest(work_root, work):
    """Renames a finished run's folder to work_root/latest, replacing the last one kept."""
    latest = os.path.join(work_root, "latest")
    shutil.rmtree(latest, ignore_errors=True)
    os.rename(work, latest)
    return latest
