#!/usr/bin/env python3
"""Every control a finger uses is at least 44 x 44 CSS pixels and keeps 8 from each edge of the
window, and no text is drawn under 14, on phone-sized windows held upright and on their side (360 x 640, 390 x 844, 640 x 360,
844 x 390; the desktop window's pixels stand for CSS pixels at a ratio of 1). The real game
is walked through its screens by the driver: the menu's screens, the pull-out menu, the
settings, "How to play", the quit question, the leaderboard's level choice and its rows (with no service on the
machine: its error, or no rows), a one-player game (waiting, play, the pause card,
the leave question, the result and the share form), today's poem from the title screen to its
result (with the line on the day's board) and its share form, "My records", and a two-player game (the
introduction, the count, play, the pause card, the result and the first name form). On each
screen the `tree` gives every control's rectangle (`input`) and every text's drawn size
(`px`); the smallest of each per screen is printed. A control that no press reaches (`covered`:
the board's tiles under the opaque pause card, the screen under a shade) is not one a finger
uses there and is passed over; the pause card shows that the board's tiles are still listed
under it. A control that spans the window from edge to edge (a shade, a board's empty space, a
whole-screen button) is a catch-all behind the others and has no edge to keep off. One leaderboard service on a loopback
port serves the games that share (the walks run side by side); the menu's walk asks none, so
its leaderboard shows the error with the way to retry.

Usage: touch_sizes.py <path-to-poem-tiles> <work-dir> [--shots] [--sizes WxH,WxH...]
(--shots keeps a screenshot of every screen measured; --sizes measures other windows.)
"""
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402
from driver import Game, keep_as_latest, new_run, server_program, solve, solve_board  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from server_process import ServerProcess  # noqa: E402

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")

SIZES = [(360, 640), (390, 844), (640, 360), (844, 390)]
MIN_CONTROL, MIN_TEXT, MIN_EDGE = 44, 14, 8


def touchable(elements):
    """The controls a finger can use: those taking input that some press reaches."""
    return [e for e in elements if e["input"] and not e.get("covered")]


def edge_faults(control, size):
    """The edges of the window a control stands nearer than MIN_EDGE to, with the distance; none
    for a catch-all that spans the window from one edge to the other (to the pixel the canvas's
    rounding leaves)."""
    x, y, w, h = control["rect"]
    if (x <= 2 and x + w >= size[0] - 2) or (y <= 2 and y + h >= size[1] - 2):
        return []
    gaps = {"left": x, "top": y, "right": size[0] - x - w, "bottom": size[1] - y - h}
    return [f"{side} {gap:g}" for side, gap in gaps.items() if gap < MIN_EDGE]


class Walk:
    def __init__(self, binary, work, size, lang, shots, service, *args):
        driver.WIDTH, driver.HEIGHT = size
        self.size, self.shots, self.work = size, shots, work
        # The shared service, or none (nothing is started for a walk of its own).
        env = {"POEM_TILES_FIRST_LANGUAGE": "system", "LANG": lang, "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": "",
               "POEM_TILES_LOCAL_SERVER": ""}
        if service:
            env["POEM_TILES_SERVICE_URL"] = service
        self.game = Game(binary, work, *args, env=env)
        self.problems, self.figures = [], []

    def visible(self, e):
        x, y, w, h = e["rect"]
        return w > 0 and h > 0 and x < self.size[0] and y < self.size[1] and x + w > 0 and y + h > 0

    def check(self, screen, covered_tiles=False):
        """Measures the screen as it stands now; covered_tiles: the board's tiles are listed under
        a card that no press passes (they are skipped, not measured)."""
        self.game.ask("wait 1.2")  # the screen's fade has ended
        if self.shots:
            self.game.ask(f"shot {os.path.join(self.work, f'{self.size[0]}x{self.size[1]}-{screen}.png')}")
        elements = [e for e in self.game.tree() if self.visible(e)]
        controls = touchable(elements)
        under = [e for e in elements if e["input"] and e.get("covered") and e["name"] == "ItemObj"]
        if covered_tiles and not under:
            self.problems.append(f"{screen}: no board tile listed as covered under the card")
        texts = [e for e in elements if e.get("px") and e.get("text", "").strip()]
        if not controls and not texts:
            self.problems.append(f"{screen}: nothing shown")
            return
        for e in controls:
            w, h = e["rect"][2], e["rect"][3]
            if w < MIN_CONTROL or h < MIN_CONTROL:
                self.problems.append(f"{screen}: control {e['path']} is {w:g} x {h:g}")
            if near := edge_faults(e, self.size):
                self.problems.append(f"{screen}: control {e['path']} is near the window's edge: {', '.join(near)} px")
        for e in texts:
            if e["px"] < MIN_TEXT:
                self.problems.append(f"{screen}: text {e['path']} {e['text']!r} is drawn at {e['px']} px")
        small = min(controls, key=lambda e: min(e["rect"][2], e["rect"][3]), default=None)
        tiny = min(texts, key=lambda e: e["px"], default=None)
        self.figures.append((screen,
                             f"{small['rect'][2]:g}x{small['rect'][3]:g} {small['name']}" if small else "-",
                             f"{tiny['px']} px {tiny['name']}" if tiny else "-"))

    def press(self, name, finger=True):
        self.game.ask(f"until {name} shown 20")
        self.game.ask("wait 0.8")
        self.game.ask(("touch tap " if finger else "tap ") + name)


def menu(binary, work, size, lang, shots, service):
    w = Walk(binary, work, size, lang, shots, None)
    g = w.game
    g.ask("until MenuCanvas/WaitPanel/StartBtn shown 20")
    w.check("title")
    g.ask("key Escape")
    g.ask("until QuitAsk/Card/StayBtn shown 10")
    w.check("quit-question")
    w.press("QuitAsk/Card/StayBtn")
    w.press("WaitPanel/StartBtn")
    w.check("players")
    w.press("TwoPlayersBtn")
    w.check("two-players")
    g.ask("key Escape")
    w.press("OnePlayerBtn")
    g.ask("until Theme0 shown 20")
    w.check("themes")
    w.press("Theme0")
    g.ask("until Poem0 shown 20")
    w.check("poems")
    w.press("Poem0")
    g.ask("until EasyBtn shown 20")
    w.check("levels")
    w.press("MenuBtn")
    w.check("pull-out-menu")
    w.press("MenuDrawer/SettingBtn")
    w.check("settings")
    w.press("MenuBtn")
    w.press("MenuDrawer/HowToBtn")
    w.check("how-to-play")
    w.press("HowToPanel")
    w.press("MenuBtn")
    w.press("MenuDrawer/RatingBtn")
    g.ask("until RatingEasyBtn shown 20")
    w.check("leaderboard-levels")
    w.press("RatingEasyBtn")
    g.ask("until RatingHead shown 30")
    g.ask("wait 2")  # the service's answer, or none
    w.check("leaderboard-rows")
    w.press("MenuBtn")
    w.press("MenuDrawer/MyRecordsBtn")
    w.check("my-records")
    g.ask("quit")
    return w


def one_player(binary, work, size, lang, shots, service):
    w = Walk(binary, work, size, lang, shots, service, "--scene", "Game", "--theme", "0", "--poem", "0", "--level", "2")
    g = w.game
    g.ask("until WaitPanel/StartBtn shown 20")
    w.check("game-waiting")
    w.press("WaitPanel/StartBtn")
    g.ask("until couldObj hidden 10")
    w.check("game-play")
    w.press("menuBtn")
    w.check("game-pause", covered_tiles=True)
    w.press("menuObj/Card/Tomenu")
    g.ask("until LeaveBtn shown 10")
    w.check("game-leave-question", covered_tiles=True)
    w.press("StayBtn")
    w.press("menuObj/Card/Continue")
    solve(g)
    g.ask("until ResultPanel/Tomenu shown 20")
    w.check("game-result")
    w.press("ResultPanel/ShareBtn")  # the service's board of the poem is empty: the result takes a place
    w.check("game-share")
    g.ask("quit")
    return w


def daily(binary, work, size, lang, shots, service):
    w = Walk(binary, work, size, lang, shots, service)
    g = w.game
    w.press("MenuCanvas/WaitPanel/TodayBtn")
    w.press("GameCanvas/WaitPanel/StartBtn")
    g.ask("until couldObj hidden 10")
    solve(g)
    g.ask("until ResultPanel/DailyOutcomeTxt shown 20")
    w.check("daily-result")
    w.press("ResultPanel/ShareBtn")  # today's board on the service is empty: the result takes a place
    g.ask("until nameInput shown 10")
    w.check("daily-share")
    g.ask("quit")
    return w


def two_players(binary, work, size, lang, shots, service):
    w = Walk(binary, work, size, lang, shots, service, "--scene", "GameMultiPlay", "--theme", "0", "--poem", "0", "--level", "2")
    g = w.game
    g.ask("until IntroObj/ReadyBtn[1] shown 20")
    w.check("two-introduction")
    g.ask("touch tap IntroObj/ReadyBtn[0]")
    g.ask("touch tap IntroObj/ReadyBtn[1]")
    g.ask("wait 0.3")
    w.check("two-count")
    g.ask("until couldObj hidden 10")
    g.ask("wait 4")
    w.check("two-play")
    w.press("menuBtn")
    w.check("two-pause", covered_tiles=True)
    w.press("menuObj/Card/Continue")
    moves = solve_board(g, 0, 0)
    solve_board(g, 1, moves)
    g.ask("until ResultPanel/Tomenu shown 20")
    w.check("two-result")
    w.press("ResultPanel/ShareBtn")
    g.ask("until nameInput shown 10")
    w.check("two-share")
    g.ask("quit")
    return w


WALKS = {"menu": menu, "one_player": one_player, "daily": daily, "two_players": two_players}


def run(job):
    """One walk in its own process (the driver's window size is the module's)."""
    binary, work, size, lng, name, shots, service = job
    folder = os.path.join(work, f"{size[0]}x{size[1]}-{lng}-{name}")
    os.makedirs(folder)
    w = WALKS[name](binary, folder, size, "en_US.UTF-8" if lng == "English" else "zh_TW.UTF-8", shots, service)
    lines = [f"{size[0]}x{size[1]} {lng:7} {screen:20} smallest control {control:32} smallest text {text}"
             for screen, control, text in w.figures]
    return lines, [f"{size[0]}x{size[1]} {lng}: {p}" for p in w.problems]


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    shots = "--shots" in sys.argv[3:]
    sizes = SIZES
    if "--sizes" in sys.argv[3:]:
        given = sys.argv[sys.argv.index("--sizes") + 1]
        sizes = [tuple(int(n) for n in wh.split("x")) for wh in given.split(",")]
    work = new_run(work_root)
    try:
        server = ServerProcess(server_program(binary), work, "--data", os.path.join(work, "data"), "--assets", ASSETS,
                               log_path=os.path.join(work, "server.log"))
    except RuntimeError as e:
        raise SystemExit(f"FAIL: {e}")
    service = f"http://127.0.0.1:{server.port}"
    jobs = [(binary, work, size, lng, name, shots, service)
            for size in sizes for lng in ("Chinese", "English") for name in WALKS]
    problems = []
    try:
        with multiprocessing.Pool(3) as pool:
            for lines, found in pool.imap(run, jobs):
                print("\n".join(lines), flush=True)
                problems += found
    finally:
        server.stop()
    keep_as_latest(work_root, work)
    if problems:
        print("\n".join(problems))
        raise SystemExit(f"FAIL: {len(problems)} controls or texts below {MIN_CONTROL} px or {MIN_TEXT} px, "
                         f"or controls nearer than {MIN_EDGE} px to an edge")
    print("touch sizes: every control and text is large enough, and every control clear of the edges")


if __name__ == "__main__":
    main()
