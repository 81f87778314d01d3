#!/usr/bin/env python3
"""The real game under SDL's dummy drivers, driven through --automation as a player would
drive it: the opening leads to the menu, a one-player game on the first theme's first poem
is chosen through the menu's screens (Escape steps back once), the poem is solved by mouse and finger drags read off the element tree, the
result panel shows 100 %, and "Back to menu" returns to the menu's theme list. Along the way the
driver's own answers are checked: rectangles in window pixels, refusals with a reason,
screenshots.

Usage: automation.py <path-to-poem-tiles> <work-dir>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import WIDTH, Game, keep_as_latest, new_run, one, solve_part  # noqa: E402


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    game = Game(binary, work)

    # The opening, then the menu's title screen.
    first = game.ask("state")
    if first["scene"] != "Opening":
        game.fail(f"the first scene is {first['scene']}")
    game.ask("until MenuCanvas/WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    menu = game.tree()
    button = one(menu, "StartBtn")
    x, y, w, h = button["rect"]
    if not (button["kind"] == "button" and button["input"] and 0 <= x and x + w <= WIDTH and 75 <= y and y + h <= 525):
        game.fail(f"StartBtn is not a button on the 800x450 canvas between the bars: {button}")
    game.ask("shot " + os.path.join(work, "menu.png"))

    # What the driver refuses, with the reason, and what it lets through untouched.
    for line, reason in [("tap NoSuchControl", "no shown element NoSuchControl"),
                         ("jump 3", "unknown command jump"),
                         ("drag 1 2 3", "drag wants"),
                         ("until StartBtn sideways", "until wants"),
                         ("key NoSuchKey", "unknown key"),
                         ("wait -1", "wait wants")]:
        answer = game.ask(line, ok=False)
        if reason not in answer["error"]:
            game.fail(f"{line!r} was refused with {answer['error']!r}, expected {reason!r}")
    game.ask("text 詩句")
    # A tap outside every control changes nothing.
    game.ask("tap 5 5")
    if game.ask("state")["scene"] != "Menu":
        game.fail("a tap on the bar left the menu")

    def press(name, finger=False):
        """Waits for a control, lets its screen finish fading in, and taps it."""
        game.ask(f"until {name} shown 20")
        game.ask("wait 1")
        tapped = game.ask(("touch tap " if finger else "tap ") + name)
        if tapped["pressed"] != name.split("/")[-1] and tapped["pressed"] != "Text":
            game.fail(f"the tap on {name} pressed {tapped['pressed']!r}")

    # Start, and the Escape key steps back from the player screen to the title.
    press("MenuCanvas/WaitPanel/StartBtn")
    game.ask("until OnePlayerBtn shown 20")
    game.ask("wait 1")
    game.ask("key Escape")
    game.ask("until OnePlayerBtn hidden 5")
    # One player, the first theme and poem, Easy: by mouse and by finger.
    press("MenuCanvas/WaitPanel/StartBtn", finger=True)
    press("OnePlayerBtn")
    press("Theme0", finger=True)
    press("Poem0")
    press("EasyBtn")
    game.ask("until GameCanvas/WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    c = game.state()
    chosen = {k: c["Controller"][k] for k in ("player", "theme", "player1_PoemNo", "level", "isMultiTheme")}
    if chosen != {"player": 1, "theme": 0, "player1_PoemNo": 0, "level": 0, "isMultiTheme": False}:
        game.fail(f"the menu's choices did not reach the controller: {chosen}")
    if c["GameController"]["nowState"] != "Wait" or c["GameController"]["player1_PoemNo"] != 0:
        game.fail(f"not the chosen game waiting for Start: {c['GameController']}")
    game.ask("touch tap GameCanvas/WaitPanel/StartBtn")
    game.ask("until couldObj hidden 5")  # the cover takes the pointer until it has faded out
    if game.state()["GameController"]["nowState"] != "Start":
        game.fail("the finger's tap on Start did not start the game")

    # Every part, until the result.
    moves, parts = 0, 0
    while game.state()["GameController"]["nowState"] == "Start":
        before = game.state()["GameController"]["player1_nowPoemPart"]
        moves = solve_part(game, moves)
        game.ask("wait 0.5")
        board = game.state()["GameController"]
        if board["nowState"] == "Start" and board["player1_nowPoemPart"] == before:
            game.fail(f"part {before} ({board['player1_myAns']!r}) was not accepted")
        parts += 1
        if parts > 40:
            game.fail("the poem does not end")
    game.ask("until ResultPanel shown 10")
    board = game.state()["GameController"]
    if board["nowState"] != "Result" or board["player1_CorrectTxt"] != "100%" or board["player1_Wrong"] != 0:
        game.fail(f"the result is not a clean solve: {board}")
    game.ask("wait 1.5")
    shot = os.path.join(work, "result.png")
    taken = game.ask("shot " + shot)
    if not os.path.getsize(shot):
        game.fail("the result screenshot is empty")
    with open(shot, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or int.from_bytes(head[16:20], "big") != WIDTH:
        game.fail(f"{shot} is not an {WIDTH}-pixel-wide PNG")

    # Back to the menu from the result panel: it opens at the theme list.
    back = [e for e in game.tree() if e["name"] == "Tomenu" and e["input"]]
    if len(back) != 1:
        game.fail(f"{len(back)} Back-to-menu buttons take input on the result panel")
    game.ask("tap " + back[0]["path"])
    game.ask("until Theme0 shown 20")
    if game.ask("state")["scene"] != "Menu":
        game.fail("Back to menu did not load the menu")
    game.ask("quit")
    status = game.proc.wait(timeout=30)
    if status != 0:
        game.fail(f"the game exited with status {status}")

    latest = keep_as_latest(work_root, work)
    print(f"ok: {parts} parts solved with {moves} drags (frame {taken['frame']}); screenshots in {latest}")


if __name__ == "__main__":
    main()
