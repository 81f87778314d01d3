#!/usr/bin/env python3
"""A one-player game started straight from the command line and solved with one hint, through
--automation under SDL's dummy drivers: the hint puts a right tile in place and shows its
"+10" by the clock, the clock and the finished time carry the ten seconds, and the result
card names the hint; then two players, where player two's hint is player two's alone. Played in Chinese at 1280x720 and in English at a phone's portrait size,
with screenshots of the play and result screens.

Usage: hints.py <path-to-poem-tiles> <work-dir>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, both_ready, keep_as_latest, new_run, one, solve_part  # noqa: E402


def answer_row(elements):
    """The characters in the answer slots of a tree report, None for an empty one."""
    by_path = {e["path"]: e for e in elements}
    slot = re.compile(r"/AnsParent/AnsLine(\[\d+\])?/(ansObj|comObj)(\[\d+\])?$")
    row = []
    for e in elements:
        if slot.search(e["path"]):
            label = by_path.get(e["path"] + "/ItemObj/Text")
            row.append(label["text"] if label else None)
    return row


def play(binary, work, lang, size, penalty_text, hints_text):
    game = Game(binary, work, "--size", size, "--scene", "Game", "--theme", "0", "--poem", "0", "--level", "0",
                env={"POEM_TILES_FIRST_LANGUAGE": "system", "LANG": lang, "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""})
    game.ask("until WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    game.ask("tap WaitPanel/StartBtn")
    game.ask("until couldObj hidden 10")
    game.ask("wait 1")
    board = game.state()["GameController"]
    want = board["player1_myAns"]
    before = answer_row(game.tree())
    right_before = sum(1 for i, ch in enumerate(before) if ch == want[i])

    # What the hint left, read in the frame it ends: its "+10" fades within a second and a half.
    _, elements, state, _ = game.ask_all(["tap PlayPanel/HintBtn", "tree", "state",
                                          "shot " + os.path.join(work, "hint_play.png")])
    elements, state = elements["elements"], state["controllers"]["GameController"]
    after = answer_row(elements)
    right_after = sum(1 for i, ch in enumerate(after) if ch == want[i])
    if right_after != right_before + 1:
        game.fail(f"the hint did not put one right tile in place: {before} -> {after} for {want!r}")
    penalty = one(elements, "HintPenaltyTxt")
    if penalty["text"] != penalty_text:
        game.fail(f"the hint's penalty reads {penalty['text']!r}, not {penalty_text!r}")
    if state["player1_hintsUsed"] != 1:
        game.fail(f"hints used: {state['player1_hintsUsed']}")
    clock = one(elements, "TimerTxt")["text"]
    minutes, seconds = (int(x) for x in clock.split(":"))
    if minutes * 60 + seconds < 10 + int(state["gameTime"]):
        game.fail(f"the clock {clock} does not carry the hint's 10 s over {state['gameTime']} s of play")

    moves = 0
    for _ in range(40):
        state = game.state()["GameController"]
        if state["nowState"] != "Start":
            break
        moves = solve_part(game, moves)
        game.ask("wait 0.8")
    game.ask("until ResultPanel/ResultHintsTxt shown 10")
    game.ask("wait 1")
    state = game.state()["GameController"]
    if state["player1_gameTime"] < state["gameTime"] + 9.9:
        game.fail(f"the finished time {state['player1_gameTime']} lacks the hint's 10 s over {state['gameTime']}")
    got = one(game.tree(), "ResultHintsTxt")["text"]
    if got != hints_text:
        game.fail(f"the result reads {got!r}, not {hints_text!r}")
    game.ask("shot " + os.path.join(work, "hint_result.png"))
    game.ask("quit")
    game.proc.wait()


def two_players(binary, work, lang, size):
    """Player two takes a hint: the count and the "+10" are player two's alone."""
    game = Game(binary, work, "--size", size, "--scene", "GameMultiPlay", "--theme", "0", "--poem", "0",
                "--level", "0", env={"POEM_TILES_FIRST_LANGUAGE": "system", "LANG": lang, "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""})
    game.ask("until IntroObj/ReadyBtn[1] shown 20")
    game.ask("wait 1")
    both_ready(game)
    game.ask("wait 1.5")
    _, state, elements, _ = game.ask_all(["tap PlayPanel/HintBtn[1]", "state", "tree",
                                          "shot " + os.path.join(work, "hint_two_players.png")])
    state = state["controllers"]["GameController"]
    if (state["player1_hintsUsed"], state["player2_hintsUsed"]) != (0, 1):
        game.fail(f"hints used {state['player1_hintsUsed']}, {state['player2_hintsUsed']} after player two's hint")
    shown = [e["path"] for e in elements["elements"] if e["name"] == "HintPenaltyTxt"]
    if len(shown) != 1 or not shown[0].endswith("HintPenaltyTxt[1]"):
        game.fail(f"the penalty shows at {shown}, not on player two's board alone")
    game.ask("quit")
    game.proc.wait()


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    for folder, lang, size, penalty, hints in (("chinese", "zh_TW.UTF-8", "1280x720", "+10 秒", "提示 1 次（+10 秒）"),
                                                ("english", "en_GB.UTF-8", "390x844", "+10 s", "1 hint (+10 s)")):
        path = os.path.join(work, folder)
        os.makedirs(path)
        play(binary, path, lang, size, penalty, hints)
        two_players(binary, path, lang, size)
    latest = keep_as_latest(work_root, work)
    print(f"ok: solved with one hint in both languages; screenshots in {latest}")


if __name__ == "__main__":
    main()
