#!/usr/bin/env python3
"""The two-player race from both Ready presses to the two shares, through --automation against
the real poem-tiles-server on loopback, in Chinese at 1280x720 and in English at 800x600:

- the 3-2-1 count on both halves: no tile, hint or tap reaches a board before it ends, the
  in-game menu stops it, and the clock reads 00:00 when the race starts;
- player two's hint: "+10" on player two's side, player two's own time ten seconds ahead of the
  shared clock, player one's not;
- the finished board under an opaque cover while the other player plays;
- the winner's card marked, each player's hints and time on the result card;
- the name forms in turn, each saying whose name it asks for ("玩家一 1/2", then "玩家二 2/2"),
  and the service holding each player's own time, hint seconds included;
- each card's place (player two's behind player one's on the one board) where the service lists
  that player's row;
- the result's shown buttons centred, with the share button and once it has gone.

Screenshots of every step are kept in the work folder.

Usage: two_players.py <path-to-poem-tiles> <work-dir>
"""
import math
import os
import re
import struct
import sys
import time
import urllib.parse
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import keep_as_latest, new_run, one, solve_board  # noqa: E402
from online import Server, finish, server_program, share_name, start_game, wait_outcome  # noqa: E402

CASES = (
    {"folder": "chinese", "lang": "zh_TW.UTF-8", "size": "1280x720", "names": ("甲一", "乙二"),
     "captions": ("玩家一 1/2", "玩家二 2/2"), "winner": "勝出", "penalty": "+10 秒",
     "hints": ("未用提示", "提示 1 次（+10 秒）"), "shared": "已上傳"},
    {"folder": "english", "lang": "en_GB.UTF-8", "size": "800x600", "names": ("Ann", "Bob"),
     "captions": ("Player 1 · 1/2", "Player 2 · 2/2"), "winner": "Winner", "penalty": "+10 s",
     "hints": ("No hints", "1 hint (+10 s)"), "shared": "Shared"},
)


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG, not interlaced."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit(f"FAIL: {path} is not an 8-bit RGB(A) PNG")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def colours_in(path, rect):
    """The distinct colours of a screenshot inside rect [x, y, w, h] (window pixels), a pixel in."""
    _, _, rows = read_png(path)
    x, y, w, h = (int(round(v)) for v in rect)
    return {rows[j][i] for j in range(y + 1, y + h - 1) for i in range(x + 1, x + w - 1)}


def named(elements, name):
    return [e for e in elements if e["name"] == name]


def seconds(clock):
    """Seconds of an "mm:ss" or "mm : ss" time text."""
    minutes, secs = (int(x) for x in clock.replace(" ", "").split(":"))
    return minutes * 60 + secs


def board_names(server, poem, level):
    """The player names of the service's board of poem and level, best first, as the game reads it."""
    form = urllib.parse.urlencode({"P1": poem, "P2": poem, "level": level}).encode()
    with urllib.request.urlopen(server.url + "/App/GetRecord_Game.php", form, timeout=10) as reply:
        first = reply.read().decode().split("&List&")[0]
    return [record.split("|")[1] for record in first.split("&Record&") if record]


def row_centred(game, size, want):
    """The result card's shown buttons are want, left to right, centred in the window."""
    buttons = [e for e in game.tree() if e["name"] in ("ShareBtn", "RetryBtn", "PlayAgainBtn", "Tomenu", "NextPoemBtn")
               and "ResultPanel/" in e["path"]]
    buttons.sort(key=lambda e: e["rect"][0])
    names = tuple(e["name"] for e in buttons)
    if names != want:
        game.fail(f"the result card shows {names}, not {want}")
    left = buttons[0]["rect"][0]
    right = buttons[-1]["rect"][0] + buttons[-1]["rect"][2]
    width = int(size.split("x")[0])
    if abs((left + right) / 2 - width / 2) > 2:
        game.fail(f"the result's buttons {names} span {left:.0f}..{right:.0f} of a {width} px window: off-centre")


def snapshot(answers):
    """(GameController's state, shown elements) of a state and a tree answered in one frame."""
    by_cmd = {a["cmd"]: a for a in answers}
    return by_cmd["state"]["controllers"]["GameController"], by_cmd["tree"]["elements"]


def clock_text(seconds_in):
    return "%02d:%02d" % divmod(int(seconds_in), 60)


def the_count(game, shot):
    """Both Ready, then the count: nothing reaches a board until it ends, the menu stops it.

    The count follows the animation step (a tenth of a second a frame at most), but the driver's
    own delays run on the wall clock: each action goes in one write with the reports that check
    it, so they are answered in the frame the action ends, however loaded the machine is."""
    state, elements = snapshot(game.ask_all(["tap IntroObj/ReadyBtn[0]", "tap IntroObj/ReadyBtn[1]", "state", "tree"]))
    if state["nowState"] != "Ready":
        game.fail(f"both players Ready led to {state['nowState']}, not the count")
    counts = [e["text"] for e in named(elements, "CountTxt")]
    if counts != ["3", "3"]:
        game.fail(f"the count starts as {counts}, not 3 on both halves")
    if named(elements, "ItemObj"):
        game.fail("tiles are out before the count has ended")
    # Once the introduction has faded out, a press on a hint button, a board and a drag across
    # a board all land on the count's cover; then the in-game menu opens. About twenty frames
    # in all, well inside the count's three seconds.
    game.ask("until IntroObj hidden 2")
    presses = []
    for i in (0, 1):
        presses.append(f"tap PlayPanel/HintBtn[{i}]")
        x, y, w, h = [e for e in elements if e["path"].endswith(f"PlayPanel/SelectBack[{i}]")][0]["rect"]
        presses.append(f"drag {x + w / 2:.1f} {y + h / 2:.1f} {x + w / 2:.1f} {y - h:.1f} 4")
        presses.append(f"touch tap {x + w / 4:.1f} {y + h / 2:.1f}")
    answers = game.ask_all(presses + ["state", "shot " + shot("count"), "tap menuBtn", "state"])
    for line, answer in zip(presses, answers):
        if answer["pressed"] not in ("CountObj", "CountTxt", "CountCaption"):
            game.fail(f"{line!r} during the count pressed {answer['pressed']!r}, not the count's cover")
    state = answers[len(presses)]["controllers"]["GameController"]
    if (state["player1_hintsUsed"], state["player2_hintsUsed"], state["gameTime"]) != (0, 0, 0):
        game.fail(f"the count let a hint or the clock through: {state}")

    # The in-game menu stops the count; it goes on from the same point once the menu closes.
    state = answers[-1]["controllers"]["GameController"]
    left = state["countdown"]
    if state["nowState"] != "Ready" or left <= 0:
        game.fail(f"the count was over before the menu opened ({state['nowState']}, {left} s left)")
    game.ask("wait 4")
    state = game.state()["GameController"]
    if state["nowState"] != "Ready" or abs(state["countdown"] - left) > 1e-6:
        game.fail(f"the count ran behind the menu: {left} then {state['countdown']} ({state['nowState']})")

    # The count read as it runs on, each reading one frame's: its numbers go down one by one to
    # 1. The race's clock can only have run since the last reading that still showed the count
    # was asked for (the menu's Continue before the first), so it reads no more than the
    # wall-clock time from that request to the answer that shows the race.
    seen = []
    sent = time.monotonic()
    state, elements = snapshot(game.ask_all(["tap menuObj/Card/Continue", "state", "tree"]))
    counting_sent = sent
    for _ in range(200):
        if state["nowState"] != "Ready":
            break
        counting_sent = sent
        texts = [e["text"] for e in named(elements, "CountTxt")]
        if len(set(texts)) != 1:
            game.fail(f"the halves count apart: {texts}")
        if not seen or seen[-1] != texts[0]:
            seen.append(texts[0])
        sent = time.monotonic()
        state, elements = snapshot(game.ask_all(["wait 0.05", "state", "tree"]))
    since = time.monotonic() - counting_sent
    if state["nowState"] != "Start":
        game.fail(f"the count ended in {state['nowState']}")
    # From the number it showed behind the menu (or the next, when the frame that closed the menu
    # took it past a whole second) down to 1; none when the menu stopped it in its last frame.
    numbers = [int(n) for n in seen]
    if (numbers or left > 0.1) and (numbers[:1] not in ([math.ceil(left)], [math.ceil(left - 0.1)]) or
                                    numbers != list(range(numbers[0], 0, -1))):
        game.fail(f"the count showed {seen} after the menu stopped it at {left:.2f} s")
    if state["gameTime"] > since:
        game.fail(f"the clock read {state['gameTime']} s as the race started, more than the {since:.3f} s since "
                  "the count was last seen running")
    if one(elements, "TimerTxt")["text"] != clock_text(state["gameTime"]):
        game.fail(f"the clock reads {one(elements, 'TimerTxt')['text']} at the start, {state['gameTime']} s in")
    if not named(elements, "ItemObj") or named(elements, "CountObj"):
        game.fail("the boards did not come out from under the count at the start")
    game.ask("shot " + shot("go"))


def race(binary, server_bin, work, case):
    server = Server(server_bin, os.path.join(work, "svc"))
    try:
        env_lang = {"POEM_TILES_FIRST_LANGUAGE": "system", "LANG": case["lang"], "LC_ALL": "", "LC_MESSAGES": "",
                    "LANGUAGE": ""}
        os.environ.update(env_lang)
        game = start_game(binary, os.path.join(work, "game"), server.url, "--size", case["size"], "--scene",
                          "GameMultiPlay", "--theme", "0", "--poem", "0", "--level", "0")

        def shot(name):
            return os.path.join(work, f"{name}.png")

        game.ask("until IntroObj/ReadyBtn[1] shown 20")
        game.ask("wait 1")
        the_count(game, shot)

        # Player two's hint: the "+10" and the ten seconds on player two's side only.
        game.ask("wait 1")
        # Read in the frame the hint is taken: its "+10" fades within a second and a half.
        elements = game.ask_all(["tap PlayPanel/HintBtn[1]", "tree", "shot " + shot("hint")])[1]["elements"]
        penalty = named(elements, "HintPenaltyTxt")
        if len(penalty) != 1 or not penalty[0]["path"].endswith("HintPenaltyTxt[1]") or penalty[0]["text"] != case["penalty"]:
            game.fail(f"the hint's penalty shows as {[(e['path'], e['text']) for e in penalty]}")
        shared = seconds(one(elements, "TimerTxt")["text"])
        own = [seconds(e["text"]) for e in named(elements, "BoardTimeTxt")]
        if len(own) != 2 or abs(own[0] - shared) > 1 or not 9 <= own[1] - shared <= 11:
            game.fail(f"each player's time reads {own} beside the shared clock's {shared} s after player two's hint")

        # Player one finishes; the finished board is out of sight under its cover.
        moves = solve_board(game, 0, 0)
        game.ask("wait 1.5")
        game.ask("shot " + shot("waiting"))
        elements = game.tree()
        one(elements, "CompleteObj")
        select = [e for e in elements if e["path"].endswith("PlayPanel/SelectBack[0]")][0]
        behind = colours_in(shot("waiting"), select["rect"])
        if len(behind) != 1:
            game.fail(f"player one's finished board shows through its cover: {len(behind)} colours where the tiles lie")

        solve_board(game, 1, moves)
        game.ask("until ResultPanel shown 10")
        game.ask("wait 1.5")
        game.ask("shot " + shot("result"))
        state = game.state()["GameController"]
        elements = game.tree()
        marks = named(elements, "WinnerMark")
        if len(marks) != 1 or not marks[0]["path"].endswith("WinnerMark[0]"):
            game.fail(f"the winner's mark is on {[e['path'] for e in marks]}, not player one's card alone")
        if one(elements, "WinnerTxt")["text"] != case["winner"]:
            game.fail(f"the winner's badge reads {one(elements, 'WinnerTxt')['text']!r}")
        hints = tuple(e["text"] for e in named(elements, "ResultHintsTxt"))
        if hints != case["hints"]:
            game.fail(f"the result's hints read {hints}, not {case['hints']}")
        # The race ended with board 2, so the clock stopped at board 2's end: its time is that plus 10 s.
        if abs(state["player2_gameTime"] - state["gameTime"] - 10) > 0.1:
            game.fail(f"player two's time {state['player2_gameTime']} is not the clock's {state['gameTime']} and 10 s")
        times = [seconds(e["text"]) for e in named(elements, "ResultTimeTxt")]
        want_times = [int(state["player1_gameTime"]), int(state["player2_gameTime"])]
        if times != want_times:
            game.fail(f"the result's times read {times}, not {want_times}")

        row_centred(game, case["size"], ("ShareBtn", "PlayAgainBtn", "Tomenu", "NextPoemBtn"))

        # The name forms in turn, each saying whose it is.
        game.ask("tap ResultPanel/ShareBtn")
        for i in (0, 1):
            game.ask("until nameInput shown 10")
            game.ask("wait 1")
            caption = one(game.tree(), "SharePlayerTxt")["text"]
            if caption != case["captions"][i]:
                game.fail(f"name form {i + 1} says {caption!r}, not {case['captions'][i]!r}")
            share_name(game, case["names"][i], shot(f"share{i + 1}"))
            game.ask("wait 1")
        lines = wait_outcome(game, case["shared"])
        rows = {name: time for _, _, name, time, _ in server.records()}
        if rows != dict(zip(case["names"], want_times)):
            game.fail(f"the service holds {rows}, not each player's own time {want_times}")
        # Each card's place is where that player's row stands on the service's board of the poem.
        listed = board_names(server, state["player1_poemName"], 0)
        for name, line in zip(case["names"], lines):
            place = re.search(r"(?:第 |#)(\d+)", line)
            if not place or name not in listed or int(place.group(1)) != listed.index(name) + 1:
                game.fail(f"the card reads {line!r} for {name}, the service lists {listed}")
        game.ask("wait 1.5")
        row_centred(game, case["size"], ("PlayAgainBtn", "Tomenu", "NextPoemBtn"))
        game.ask("shot " + shot("result_shared"))
        finish(game)
    finally:
        server.stop()


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    server_bin = server_program(binary)
    work = new_run(work_root)
    for case in CASES:
        folder = os.path.join(work, case["folder"])
        os.makedirs(folder)
        race(binary, server_bin, folder, case)
    latest = keep_as_latest(work_root, work)
    print(f"ok: the count, the hint on its side, the covered board, the winner and the named forms in both "
          f"languages; screenshots in {latest}")


if __name__ == "__main__":
    main()
