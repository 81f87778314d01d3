#!/usr/bin/env python3
"""The opening and the title screen of the real game under SDL's dummy drivers, driven through
--automation:

1. A first run keeps its opening: taps on either card change nothing, the how-to card shows
   its full time and the menu comes at 6 s.
2. A later run (the same data folder) moves on a card at each tap, click or Back key, so the
   menu comes at once; the card after a skip still has its whole time.
3. On the title screen Back asks whether to quit: Stay (or Back again) keeps the title screen
   and the program running; Quit ends the program cleanly.
4. "How to play" in the pull-out menu shows the how-to card until it is tapped (or Back).

Screenshots of the question, the pull-out menu and the how-to card in both languages at 1280x720 and 800x600
(kept in the work folder as "latest").

Usage: title_flows.py <path-to-poem-tiles> <work-dir>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run  # noqa: E402


def shown(game, name):
    return any(e["name"] == name for e in game.tree())


def shot(game, work, name):
    path = os.path.join(work, name + ".png")
    game.ask("shot " + path)
    if os.path.getsize(path) < 1000:
        game.fail(f"{path} is empty")


def ends_by_itself(game, last_command):
    """Sends the command that should end the program and waits for it to exit, status 0."""
    game.proc.stdin.write(last_command + "\n")
    game.proc.stdin.flush()
    try:
        status = game.proc.wait(timeout=20)
    except Exception:
        game.fail(f"the program still runs after {last_command!r}")
    if status != 0:
        game.fail(f"the program ended with status {status} after {last_command!r}")


def quit_from_title(game):
    game.ask("key Escape")
    game.ask("wait 0.3")
    ends_by_itself(game, "tap QuitBtn")
    game.log.flush()
    with open(game.log_path, encoding="utf-8") as f:
        if "menu: quit from the title screen" not in f.read():
            game.fail("the program ended, but not through the title screen's Quit")


def first_run_keeps_its_opening(binary, work):
    # The cards keep time on their own: each try and the state that judges it go in one write,
    # so the driver's own delays on a loaded machine do not eat into a card's time.
    game = Game(binary, work, "--size", "1280x720")
    state = game.ask_all(["wait 0.5", "tap SkipArea", "key Escape", "wait 0.5", "state"])[-1]
    if state["controllers"]["Opening"]["nowStep"] != 0:
        game.fail("a tap skipped the title card on the first run")
    answers = game.ask_all(["until HowToScreen shown 5", "state", "wait 0.3", "touch tap SkipArea", "key Escape",
                            "wait 0.5", "state"])
    at_how_to, state = answers[1]["time"], answers[-1]
    if state["scene"] != "Opening" or state["controllers"]["Opening"]["nowStep"] != 1:
        game.fail("a tap cut the how-to card short on the first run")
    waited, menu = game.ask_all(["until MenuCanvas/WaitPanel/StartBtn shown 10", "state"])
    menu_at = menu["time"]
    if menu_at - at_how_to < 2.9:
        game.fail(f"the how-to card showed {menu_at - at_how_to:.2f} s on the first run, not its 3 s ({waited})")
    return game


def title_back(game, work, lng, size):
    """Back on the title screen asks; Stay and Back again keep it; the how-to card opens and closes."""
    game.ask("wait 1.2")
    for close in ("tap StayBtn", "key Escape", "key AC Back"):
        game.ask("key Escape")
        game.ask("wait 0.3")
        if not game.state()["MenuController"]["isQuitAsk"]:
            game.fail("Back on the title screen did not ask whether to quit")
        if close == "tap StayBtn":
            shot(game, work, f"quit_ask_{lng}_{size}")
        game.ask(close)
        game.ask("wait 0.3")
        menu = game.state()["MenuController"]
        if menu["isQuitAsk"] or menu["nowState"] != "Wait" or game.proc.poll() is not None:
            game.fail(f"{close!r} on the question did not keep the title screen: {menu}")
    for close in ("tap HowToPanel", "key Escape"):
        game.ask("tap MenuBtn")
        game.ask("wait 0.6")
        if close == "tap HowToPanel":
            shot(game, work, f"pullout_{lng}_{size}")
        game.ask("tap HowToBtn")
        game.ask("wait 0.3")
        if not shown(game, "HowToCard") or game.state()["MenuController"]["isMenu"]:
            game.fail("How to play did not show the how-to card over a closed drawer")
        if close == "tap HowToPanel":
            shot(game, work, f"how_to_{lng}_{size}")
            game.ask("wait 5")
            if not shown(game, "HowToCard"):
                game.fail("the how-to card went away by itself")
        game.ask(close)
        game.ask("wait 0.3")
        menu = game.state()["MenuController"]
        if shown(game, "HowToCard") or menu["nowState"] != "Wait" or menu["isQuitAsk"] or menu["isMenu"]:
            game.fail(f"{close!r} did not close the how-to card back to the title screen: {menu}")


def later_run_skips(binary, work, size, skip):
    """A run after the first: each skip command moves on one card; the menu comes at once."""
    game = Game(binary, work, "--size", size)
    # In one write: the time on the clock at the menu is the opening's and the skips', not the
    # driver's (a card lasts 3 s, so the menu comes at 6 s without them).
    first, _, _, after_one, tree, _, menu, at_menu = game.ask_all(
        ["wait 0.3", "state", skip, "wait 0.1", "state", "tree", skip, "until MenuCanvas/WaitPanel/StartBtn shown 3",
         "state"], ok=None)[1:]
    if not first["controllers"]["Opening"]["skippable"]:
        game.fail("the run after the first does not let the opening be skipped")
    if after_one["controllers"]["Opening"]["nowStep"] != 1 or not any(e["name"] == "HowToScreen" for e in tree["elements"]):
        game.fail(f"{skip!r} did not move on to the how-to card")
    if not menu["ok"] or at_menu["time"] > 2.5:
        game.fail(f"the menu came only at {at_menu['time']} s after two skips ({menu})")
    return game


def one_skip_gives_the_next_card_its_time(binary, work):
    """The title card skipped at 1 s: the how-to card still has its whole 3 s (the title card's
    own timer, due at 3 s, does not end it)."""
    game = Game(binary, work, "--size", "800x600")
    skipped_at = game.ask_all(["wait 1", "tap SkipArea", "state"])[-1]["time"]
    menu_at = game.ask_all(["until MenuCanvas/WaitPanel/StartBtn shown 6", "state"])[-1]["time"]
    if menu_at - skipped_at < 2.9:
        game.fail(f"the how-to card showed {menu_at - skipped_at:.2f} s after a skip, not its 3 s")
    return game


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    game = first_run_keeps_its_opening(binary, work)
    title_back(game, work, "chs", "1280x720")
    quit_from_title(game)

    # The same data folder: the opening was seen, so later runs may skip it.
    runs = (  # size, how a card is skipped, the language switched to before the title checks
        ("800x600", "tap SkipArea", None),
        ("800x600", "touch tap SkipArea", "LanguageBtn"),
        ("1280x720", "key Escape", None),
    )
    for size, skip, switch in runs:
        game = later_run_skips(binary, work, size, skip)
        if switch:
            game.ask("wait 1")
            game.ask("tap " + switch)
        lng = "eng" if switch or size == "1280x720" else "chs"
        title_back(game, work, lng, size)
        if game.state()["MenuController"]["lng"] != lng.capitalize():
            game.fail(f"the run is in {game.state()['MenuController']['lng']}, expected {lng}")
        quit_from_title(game)
    game = one_skip_gives_the_next_card_its_time(binary, work)
    quit_from_title(game)
    latest = keep_as_latest(work_root, work)
    print(f"ok: the first run keeps its opening, later runs skip it by tap, finger and key; title Back asks "
          f"and Stay stays, Quit quits; How to play opens and closes; screenshots in {latest}")


if __name__ == "__main__":
    main()
