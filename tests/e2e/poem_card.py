#!/usr/bin/env python3
"""The poem card through --automation: a poem solved from the command line, "Read the poem" on
the result opens the card (title, author, a clause a line), the reading aid switched on shows
the pinyin over the characters, Escape closes it and the result is as it was; in the menu the
solved poem's row has its read button (an unsolved one has none), which opens the card without
leaving the list, and the back key closes it; after a restart the aid is as it was left; a long
poem's card scrolls by drag, finger and wheel. Once in Chinese and once in English, each at
1280x720 and at a phone's portrait size, with screenshots of the card with the aid on and off.

Usage: poem_card.py <path-to-poem-tiles> <work-dir>
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run, one, scroll_into_view, solve  # noqa: E402

FIRST_LINE_READINGS = "chuáng qián míng yuè guāng"


def card(game):
    return game.state()["PoemCard"]


def line_text(elements, row):
    """The characters of one row of the card, and their readings (in order)."""
    prefix = f"/PoemCardLines/Line{row}/"
    chars = [e for e in elements if prefix in e["path"] and "/Char" in e["path"]]
    readings = [e for e in elements if prefix in e["path"] and "/Reading" in e["path"]]
    return "".join(e["text"] for e in chars), " ".join(e["text"] for e in readings)


def shown_lines(elements):
    text = []
    row = 0
    while True:
        chars, _ = line_text(elements, row)
        if not chars:
            return text
        text.append(chars)
        row += 1


def open_card(game, button):
    """Taps the button that opens the poem card and waits for the card."""
    game.ask(f"tap {button}")
    game.ask("until PoemCardPanel shown 5")
    game.ask("wait 0.5")


def to_themes(game):
    """From the title screen of a new start to the theme list, one player."""
    game.ask("until MenuCanvas/WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    game.ask("tap StartBtn")
    game.ask("until OnePlayerBtn shown 5")
    game.ask("tap OnePlayerBtn")


def check_card(game, title, aid):
    elements = game.tree()
    c = card(game)
    if c["open"] != 1 or c["title"] != title or c["aid"] != (1 if aid else 0):
        game.fail(f"the card is not {title!r} with the aid {'on' if aid else 'off'}: {c}")
    lines = shown_lines(elements)
    if lines[:6] != ["靜夜思", "李白", "床前明月光，", "疑是地上霜，", "舉頭望明月，", "低頭思故鄉。"]:
        game.fail(f"the card's rows are {lines}")
    _, readings = line_text(elements, 2)
    if aid and readings != FIRST_LINE_READINGS:
        game.fail(f"the first line reads {readings!r}, not {FIRST_LINE_READINGS!r}")
    if not aid and readings:
        game.fail(f"readings shown with the aid off: {readings!r}")
    return elements


def scroll(game):
    """The card, taller than its view, scrolls by mouse, finger and wheel."""
    c = card(game)
    if c["maxOffset"] <= 0:
        game.fail(f"the card does not scroll: {c}")
    x, y, w, h = one(game.tree(), "PoemCardView")["rect"]
    cx = x + w / 2
    # (command, settle time, whether it ends scrolled down or back at the top, what it is). A
    # drag's glide after the release follows the speed of its last frames, which a loaded
    # machine makes uneven: the steps that must end at the top start from the wheel's two
    # notches, which any of them covers, and the drag up, which may glide anywhere, comes last.
    steps = (
        (f"wheel {cx:.1f} {y + h / 2:.1f} -2", 0.3, True, "the wheel turned down"),
        (f"wheel {cx:.1f} {y + h / 2:.1f} 5", 0.3, False, "the wheel turned up"),
        (f"wheel {cx:.1f} {y + h / 2:.1f} -2", 0.3, True, "the wheel turned down again"),
        (f"touch drag {cx:.1f} {y + h * 0.1:.1f} {cx:.1f} {y + h * 0.9:.1f} 12", 1.5, False, "a finger's drag down"),
        (f"drag {cx:.1f} {y + h * 0.8:.1f} {cx:.1f} {y + h * 0.3:.1f} 12", 1.5, True, "a drag up"),
    )
    for command, settle, down, what in steps:
        game.ask(command)
        game.ask(f"wait {settle}")
        offset = card(game)["offset"]
        if (offset > 0) != down or (not down and offset != 0):
            game.fail(f"after {what} the card is at {offset}, not {'scrolled down' if down else 'the top'}")


def solve_and_read(binary, work, lang, size, tag):
    game = Game(binary, work, "--size", size, "--scene", "Game", "--theme", "0", "--poem", "0", "--level", "0",
                env={"POEM_TILES_FIRST_LANGUAGE": lang})
    game.ask("until WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    game.ask("tap WaitPanel/StartBtn")
    game.ask("until couldObj hidden 10")
    solve(game)
    game.ask("until ResultPanel shown 10")
    game.ask("wait 2")
    before = game.state()
    share_shown = [e["name"] for e in game.tree() if e["name"] in ("ShareBtn", "RetryBtn")]
    game.ask("shot " + os.path.join(work, f"result_{tag}.png"))
    open_card(game, "ReadPoemBtn")
    check_card(game, "靜夜思", aid=False)
    game.ask("shot " + os.path.join(work, f"card_{tag}_off.png"))
    game.ask("tap PoemCardAidTog")
    game.ask("wait 0.5")
    check_card(game, "靜夜思", aid=True)
    if game.state()["Controller"]["isPinyin"] is not True:
        game.fail("the switch did not keep the aid on")
    game.ask("shot " + os.path.join(work, f"card_{tag}_on.png"))
    game.ask("key Escape")
    game.ask("until PoemCardPanel hidden 5")
    after = game.state()
    gc_before, gc_after = before["GameController"], after["GameController"]
    if gc_after["nowState"] != "Result" or gc_after["nowState"] != gc_before["nowState"]:
        game.fail(f"closing the card left the result: {gc_after['nowState']}")
    if after["Controller"]["waitingShares"] != before["Controller"]["waitingShares"]:
        game.fail("reading the poem sent or kept a share")
    if [e["name"] for e in game.tree() if e["name"] in ("ShareBtn", "RetryBtn")] != share_shown:
        game.fail("the result's share button changed under the card")
    return game


def from_the_list(game, work, tag, aid):
    """In the menu: the solved poem's read button, the back key, the lists untouched."""
    game.ask("until ThemeList shown 20")
    game.ask("wait 1.5")
    game.ask("tap Theme0")
    game.ask("until PoemList shown 20")
    game.ask("wait 3")
    elements = game.tree()
    one(elements, "ReadBtn", path="MenuCanvas/PoemPanel/PoemList/poemParent/Poem0/ReadBtn")
    others = [e for e in elements if e["name"] == "ReadBtn" and "/Poem0/" not in e["path"]]
    if others:
        game.fail(f"unsolved poems have a read button: {[e['path'] for e in others]}")
    game.ask("shot " + os.path.join(work, f"list_{tag}.png"))
    menu_before = game.state()["MenuController"]
    open_card(game, "Poem0/ReadBtn")
    check_card(game, "靜夜思", aid=aid)
    game.ask("shot " + os.path.join(work, f"card_{tag}_{'on' if aid else 'off'}.png"))
    game.ask("key AC Back")
    game.ask("until PoemCardPanel hidden 5")
    menu_after = game.state()["MenuController"]
    for key in ("nowState", "theme", "poemButtons"):
        if menu_after[key] != menu_before[key]:
            game.fail(f"the card changed the menu's {key}: {menu_before[key]} -> {menu_after[key]}")
    # The same row, closed by the card's own button this time, with the aid switched back.
    open_card(game, "Poem0/ReadBtn")
    game.ask("tap PoemCardAidTog")
    game.ask("wait 0.5")
    check_card(game, "靜夜思", aid=not aid)
    game.ask("shot " + os.path.join(work, f"card_{tag}_{'off' if aid else 'on'}.png"))
    game.ask("tap PoemCardCloseBtn")
    game.ask("until PoemCardPanel hidden 5")
    if game.state()["MenuController"]["nowState"] != "poem":
        game.fail("the close button left the poem list")


def long_poem(binary, work, size, tag):
    """A long poem solved on this device (古柏行, 23 clauses, kept in the records file as the game
    writes it): its card is taller than the view and scrolls."""
    with open(os.path.join(work, "prefs", "records.txt"), "a", encoding="utf-8") as f:
        f.write("2026-12-24\t古柏行\t5\t14\t0\t95\t100\t0\t0\n")
    game = Game(binary, work, "--size", size)
    to_themes(game)
    game.ask("until ThemeList shown 20")
    game.ask("wait 1.5")
    scroll_into_view(game, "ThemeList", "Theme5")
    game.ask("tap Theme5")
    game.ask("until PoemList shown 20")
    game.ask("wait 4")
    scroll_into_view(game, "PoemList", "Poem14")
    open_card(game, "Poem14/ReadBtn")
    c = card(game)
    if c["title"] != "古柏行" or c["lines"] != 23 or c["rows"] < 25:
        game.fail(f"the long poem's card is {c}")
    game.ask("shot " + os.path.join(work, f"card_{tag}_long.png"))
    scroll(game)
    game.ask("key Escape")
    game.ask("until PoemCardPanel hidden 5")
    game.ask("quit")
    game.proc.wait(timeout=30)


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    for lang, first, second in (("chs", "1280x720", "390x844"), ("eng", "390x844", "1280x720")):
        shutil.rmtree(os.path.join(work, "prefs"), ignore_errors=True)  # each language from a first run
        game = solve_and_read(binary, work, lang, first, f"{lang}_{first}")
        game.ask("tap Tomenu")
        from_the_list(game, work, f"{lang}_{first}_list", aid=True)
        game.ask("quit")
        game.proc.wait(timeout=30)
        # A restart at the other size: the aid is still as it was left (off), then on again.
        again = Game(binary, work, "--size", second)
        to_themes(again)
        if again.state()["Controller"]["isPinyin"] is not False:
            again.fail("the aid switched off before the restart is on")
        from_the_list(again, work, f"{lang}_{second}", aid=False)
        again.ask("quit")
        again.proc.wait(timeout=30)
        # And once more: switched on last, the aid is on after this restart.
        third = Game(binary, work, "--size", second)
        third.ask("until MenuCanvas/WaitPanel/StartBtn shown 20")
        if third.state()["Controller"]["isPinyin"] is not True:
            third.fail("the aid switched on before the restart is off")
        third.ask("quit")
        third.proc.wait(timeout=30)
        long_poem(binary, work, second, f"{lang}_{second}")
    print("ok: poem card in", keep_as_latest(work_root, work))


if __name__ == "__main__":
    main()
