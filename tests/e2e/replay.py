#!/usr/bin/env python3
"""The result card's ways on, through --automation against the real game under SDL's dummy
drivers:

1. A table of games (one player and two, one shared poem and one poem each, both languages,
   1280x720 and 800x600), each solved by --autoplay: "Play again" opens a fresh game of the
   same poem(s), level and players; "Next poem" the poem after each player's own in the theme,
   the first after the last. The new game starts clean: its clock at 0, no hints, no part
   solved, the Ready buttons pressable again.
2. Against the real poem-tiles-server: a result shared with three quick Confirm taps, then
   "Play again", solved and shared again with three taps and Enter: exactly two rows are stored,
   one a game.

Screenshots of every result card (kept in the work folder as "latest").

Usage: replay.py <path-to-poem-tiles> <work-dir>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run, one, solve  # noqa: E402
from online import Server, finish, press, start_game, wait_outcome  # noqa: E402

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")


def titles(theme):
    """The poem titles of a theme file, in the theme's order (the title before the author)."""
    with open(os.path.join(ASSETS, f"Data{theme + 1}_1.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    return [line.split("|")[0].split("\u3000")[0] for line in lines[1:] if "|" in line]


THEME0 = titles(0)
LAST = len(THEME0) - 1

# What is played first, the button pressed on its result, and the poems the new game must hold.
CASES = [
    # name, language, size, scene, poem, poem2 (one poem each), level, button, poems after
    ("one-again", "chs", "1280x720", "Game", 2, None, 1, "PlayAgainBtn", (2,)),
    ("one-next-wraps", "eng", "800x600", "Game", LAST, None, 0, "NextPoemBtn", (0,)),
    ("one-next", "eng", "1280x720", "Game", 10, None, 2, "NextPoemBtn", (11,)),
    ("one-again-small", "chs", "800x600", "Game", 0, None, 0, "PlayAgainBtn", (0,)),
    ("two-shared-next", "chs", "1280x720", "GameMultiPlay", 7, None, 0, "NextPoemBtn", (8, 8)),
    ("two-each-next", "eng", "800x600", "GameMultiPlay", 5, LAST, 0, "NextPoemBtn", (6, 0)),
    ("two-each-again", "eng", "1280x720", "GameMultiPlay", 5, LAST, 1, "PlayAgainBtn", (5, LAST)),
    ("two-shared-again", "chs", "800x600", "GameMultiPlay", 3, None, 0, "PlayAgainBtn", (3, 3)),
]


def fresh_game_holds(game, name, scene, level, poems, players):
    """The game now shown is a new one of the scene, level and poems, with nothing played."""
    c = game.ask("state")
    board = c["controllers"]["GameController"]
    if c["scene"] != scene:
        game.fail(f"{name}: the new game is {c['scene']}, not {scene}")
    if board["nowLevel"] != level or board["nowPlayer"] != players:
        game.fail(f"{name}: level {board['nowLevel']} with {board['nowPlayer']} player(s), not {level} with {players}")
    for i, poem in enumerate(poems, 1):
        got = (board[f"player{i}_PoemNo"], board[f"player{i}_poemName"])
        if got != (poem, THEME0[poem]):
            game.fail(f"{name}: player {i} has poem {got}, not {(poem, THEME0[poem])}")
        for field, clean in (("nowPoemPart", 0), ("isComplete", False), ("Wrong", 0), ("hintsUsed", 0),
                             ("gameTime", 0)):
            if board[f"player{i}_{field}"] != clean:
                game.fail(f"{name}: player {i}'s {field} is {board[f'player{i}_{field}']} in the new game")
    if board["gameTime"] != 0 or board["nowState"] not in ("Wait", "Intro"):
        game.fail(f"{name}: the new game is in {board['nowState']} with its clock at {board['gameTime']}")


def result_ways_on(binary, work):
    for name, lng, size, scene, poem, poem2, level, button, after in CASES:
        folder = os.path.join(work, name)
        os.makedirs(folder)
        args = ["--size", size, "--scene", scene, "--theme", "0", "--poem", str(poem), "--level", str(level),
                "--autoplay"]
        if poem2 is not None:
            args += ["--multi-theme", "--poem2", str(poem2)]
        game = Game(binary, folder, *args, env={"POEM_TILES_FIRST_LANGUAGE": lng})
        game.ask("until ResultPanel/PlayAgainBtn shown 150")
        game.ask("wait 1")
        elements = game.tree()
        one(elements, "NextPoemBtn")
        one(elements, "Tomenu", input=True)
        game.ask("shot " + os.path.join(work, f"result_{name}_{lng}_{size}.png"))
        game.ask("tap ResultPanel/" + button)
        # A second press while the card goes: "Next poem" must not move on a second poem.
        game.ask("tap ResultPanel/" + button)
        start = "WaitPanel/StartBtn" if scene == "Game" else "IntroObj/ReadyBtn[1]"
        game.ask(f"until {start} shown 10")
        game.ask("wait 1")
        players = 1 if scene == "Game" else 2
        fresh_game_holds(game, name, scene, level, after, players)
        if players == 2:
            ready = [e for e in game.tree() if e["name"] == "ReadyBtn"]
            if len(ready) != 2 or not all(e["input"] for e in ready):
                game.fail(f"{name}: the new game's Ready buttons are not both pressable: {ready}")
        game.ask("quit")
        game.proc.wait(timeout=30)


def share_with_three_taps(game, name, enter=False):
    """Types name over what the field holds and confirms with three quick taps (and Enter)."""
    game.ask("until nameInput shown 10")
    game.ask("wait 1")
    game.ask("tap nameInput")
    for _ in range(16):
        game.ask("key Backspace")
    game.ask("text " + name)
    game.ask("wait 0.2")
    field = one(game.tree(), "Text", path=next(e["path"] for e in game.tree() if e["path"].endswith("nameInput/Text")))
    if field["text"] != name + "|":
        game.fail(f"the name field shows {field['text']!r}, not {name!r} and the caret")
    for _ in range(3):
        game.ask("tap Confirm")
    if enter:
        game.ask("key Return")


def replay_uploads_once(binary, server_bin, work):
    server = Server(server_bin, os.path.join(work, "svc"))
    try:
        game = start_game(binary, os.path.join(work, "upload"), server.url, "--scene", "Game", "--theme", "0",
                          "--poem", "4", "--level", "0", "--autoplay")
        game.ask("until ShareBtn shown 120")
        press(game, "ShareBtn")
        share_with_three_taps(game, "甲一")
        wait_outcome(game, "已上傳")
        press(game, "ResultPanel/PlayAgainBtn")
        press(game, "WaitPanel/StartBtn")
        game.ask("until couldObj hidden 10")
        game.ask("wait 1")
        solve(game)
        game.ask("until ShareBtn shown 30")
        press(game, "ShareBtn")
        share_with_three_taps(game, "乙二", enter=True)
        wait_outcome(game, "已上傳")
        game.ask("wait 1")
        rows = server.records()
        if [(r[0], r[1], r[2]) for r in rows] != [(THEME0[4], 0, "甲一"), (THEME0[4], 0, "乙二")]:
            game.fail(f"a game and its replay stored {rows}, not one row each")
        finish(game)
    finally:
        server.stop()


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    server_bin = os.path.join(os.path.dirname(os.path.abspath(binary)), "server", "poem-tiles-server")
    if not os.access(server_bin, os.X_OK):
        raise SystemExit(f"FAIL: no server program at {server_bin}")
    work = new_run(work_root)
    replay_uploads_once(binary, server_bin, work)
    result_ways_on(binary, work)
    latest = keep_as_latest(work_root, work)
    print(f"ok: {len(CASES)} games played again or on to the next poem, each fresh; a game and its replay "
          f"uploaded once each; screenshots in {latest}")


if __name__ == "__main__":
    main()
