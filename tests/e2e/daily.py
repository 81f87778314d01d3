#!/usr/bin/env python3
"""The daily poem through --automation, as a player meets it: "Today's poem" on the title screen
starts the day's poem for one player (the poem and level the log names for today's date), the
poem is solved by drags, the result says it is a new best and shows a streak of one day, "Copy
result" hands the text over, the record is in the data folder, the theme and poem lists mark the
solved poem, and a new start shows the streak on the title screen.

Usage: daily.py <path-to-poem-tiles> <work-dir>
"""
import datetime
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run, one, scroll_into_view, solve  # noqa: E402


def text_of(elements, name):
    """The text of the one shown element whose path ends with name ("Theme3/Progress")."""
    if "/" not in name:
        return one(elements, name)["text"]
    found = [e for e in elements if e["path"].endswith("/" + name)]
    if len(found) != 1:
        raise SystemExit(f"FAIL: {len(found)} shown elements at .../{name}")
    return found[0]["text"]


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    today = datetime.date.today().isoformat()
    game = Game(binary, work)
    game.ask("until MenuCanvas/WaitPanel/TodayBtn shown 20")
    game.ask("wait 1")
    if text_of(game.tree(), "StreakTxt") != "":
        game.fail("a first run shows a streak")
    game.ask("tap TodayBtn")
    game.ask("until GameCanvas/WaitPanel/StartBtn shown 20")
    game.ask("wait 1")
    with open(game.log_path) as f:
        named = re.search(r"daily poem (\d{4}-\d\d-\d\d): (.+) level (\d)", f.read())
    if not named or named.group(1) != today:
        game.fail(f"the log names no daily poem for {today}")
    title, level = named.group(2), int(named.group(3))
    c = game.state()
    if not c["Controller"]["isDaily"] or c["Controller"]["player"] != 1 or c["GameController"]["nowLevel"] != level:
        game.fail(f"not today's poem for one player at level {level}: {c['Controller']}")
    theme, poem = c["Controller"]["theme"], c["Controller"]["player1_PoemNo"]

    game.ask("tap GameCanvas/WaitPanel/StartBtn")
    game.ask("until couldObj hidden 5")
    solve(game)
    game.ask("until ResultPanel shown 10")
    game.ask("wait 1.5")
    result = game.tree()
    if text_of(result, "BestTxt") not in ("新紀錄", "New best"):
        game.fail(f"the first solve is no new best: {text_of(result, 'BestTxt')!r}")
    if text_of(result, "StreakTxt") not in ("每日連續 1 天", "Daily streak: 1 day"):
        game.fail(f"the result shows no streak of one day: {text_of(result, 'StreakTxt')!r}")
    if text_of(result, "ResultPoemTitleTxt").find(title) < 0:
        game.fail(f"the result's title is not {title!r}")
    game.ask("shot " + os.path.join(work, "daily_result.png"))
    game.ask("tap CopyResultBtn")
    game.ask("wait 0.3")
    with open(game.log_path) as f:
        log = f.read()
    if "result copied" not in log and "result not copied" not in log:
        game.fail("Copy result did nothing")
    labels = [e["text"] for e in game.tree() if "/CopyResultBtn/" in e["path"] and e.get("text")]
    if not set(labels) & {"已複製", "Copied", "無法複製", "Can't copy"}:
        game.fail(f"Copy result says nothing of what it did: {labels}")

    with open(os.path.join(work, "prefs", "records.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    if lines[0] != "poem-tiles-records 1" or len(lines) != 2:
        game.fail(f"the data folder's records are not one game: {lines}")
    fields = lines[1].split("\t")
    if fields[0] != today or fields[1] != title or fields[4] != str(level) or fields[8] != "1":
        game.fail(f"the kept game is not today's daily poem: {fields}")

    # Back in the menu: the theme list, then the poem list, mark the solved poem.
    game.ask("tap Tomenu")
    game.ask("until ThemeList shown 20")
    game.ask("wait 1.5")
    scroll_into_view(game, "ThemeList", f"Theme{theme}")
    if not text_of(game.tree(), f"Theme{theme}/Progress").replace(" ", "").startswith(("已完成1/", "1/")):
        game.fail(f"the theme row does not count the solved poem: {text_of(game.tree(), f'Theme{theme}/Progress')!r}")
    game.ask(f"tap Theme{theme}")
    game.ask("until PoemList shown 20")
    game.ask("wait 4")
    scroll_into_view(game, "PoemList", f"Poem{poem}")
    mark = text_of(game.tree(), f"Poem{poem}/Progress")
    if not mark.startswith("✓"):
        game.fail(f"the poem row does not mark the solved poem: {mark!r}")
    game.ask("shot " + os.path.join(work, "daily_poem_list.png"))
    game.ask("quit")
    game.proc.wait(timeout=30)

    # A new start: the streak on the title screen.
    again = Game(binary, work)
    again.ask("until MenuCanvas/WaitPanel/TodayBtn shown 20")
    again.ask("wait 1")
    if text_of(again.tree(), "StreakTxt") not in ("每日連續 1 天", "Daily streak: 1 day"):
        again.fail(f"the title shows no streak: {text_of(again.tree(), 'StreakTxt')!r}")
    again.ask("quit")
    again.proc.wait(timeout=30)
    print("ok: daily poem", today, title, "level", level, "in", keep_as_latest(work_root, work))


if __name__ == "__main__":
    main()
