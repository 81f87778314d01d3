#!/usr/bin/env python3
"""The daily poem through --automation, as a player meets it, against the real poem-tiles-server
on a free loopback port: "Today's poem" on the title screen starts the day's poem for one player
(the poem and level the log names for today's date), the poem is solved by drags after one hint,
the result says it is a new best and shows a streak of one day, the result is shared to the day's
own board (the row is then on the service: asked for over HTTP at /App/GetDailyRecord.php),
"Copy result" hands the text over, the record is in the data folder, the theme and poem lists mark
the solved poem, a new start shows the streak on the title screen, and the menu's leaderboard
shows "Today's board" with the row marked. Played in Chinese at 1280x720 and in English at a
phone's portrait size (390x844); the leaderboard's screens are shot in both languages at both sizes.

Usage: daily.py <path-to-poem-tiles> <work-dir>
"""
import datetime
import http.client
import os
import re
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run, one, scroll_into_view, server_program, solve  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from server_process import ServerProcess  # noqa: E402

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
RUNS = (("chinese", "zh_TW.UTF-8", "1280x720"), ("english", "en_US.UTF-8", "390x844"))
SHOTS = (("chinese", "zh_TW.UTF-8", "390x844"), ("english", "en_US.UTF-8", "1280x720"))


def daily_board(port, date):
    """The rows of the service's daily board of date, as (name, time, score)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", "/App/GetDailyRecord.php", body=urllib.parse.urlencode({"date": date}),
                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    r = conn.getresponse()
    body = r.read().decode("utf-8")
    conn.close()
    if r.status != 200:
        raise SystemExit(f"FAIL: the daily board of {date} answered {r.status} {body!r}")
    return [(f[1], int(f[2]), int(f[3])) for f in (rec.split("|") for rec in body.split("&Record&") if rec)]


def start(binary, work, url, lang, size):
    return Game(binary, work, "--size", size, env={"POEM_TILES_SERVICE_URL": url, "POEM_TILES_LOCAL_SERVER": "",
                                                    "POEM_TILES_FIRST_LANGUAGE": "system", "LANG": lang, "LC_ALL": "",
                                                    "LC_MESSAGES": "", "LANGUAGE": ""})


def todays_board_screens(game, work, tag, name, mine):
    """The menu's leaderboard: its level choice with "Today's board", then today's board, whose first
    row is name (marked as this device's when mine); both shot."""
    game.ask("tap MenuBtn")
    game.ask("wait 1")
    game.ask("tap MenuDrawer/RatingBtn")
    game.ask("until TodayBoardBtn shown 10")
    game.ask("wait 1.5")
    game.ask("shot " + os.path.join(work, f"leaderboard_{tag}.png"))
    game.ask("tap TodayBoardBtn")
    game.ask("until Rating0 shown 10")
    game.ask("wait 1.5")
    row = {e["name"]: e["text"] for e in game.tree() if "/Rating0/" in e["path"]}
    if row.get("NameTxt") != name or (("MineTxt" in row) != mine):
        game.fail(f"today's board's first row reads {row}, not {name!r}{' marked' if mine else ''}")
    head = one(game.tree(), "ratingHeadTxt")["text"]
    if not head.startswith(("今日榜 ", "Today's board ")):
        game.fail(f"today's board is headed {head!r}")
    game.ask("shot " + os.path.join(work, f"todays_board_{tag}.png"))


def text_of(elements, name):
    """The text of the one shown element whose path ends with name ("Theme3/Progress")."""
    if "/" not in name:
        return one(elements, name)["text"]
    found = [e for e in elements if e["path"].endswith("/" + name)]
    if len(found) != 1:
        raise SystemExit(f"FAIL: {len(found)} shown elements at .../{name}")
    return found[0]["text"]


def play_today(binary, work, server, lang, size, name):
    """Today's poem from the title screen, one hint, solved, shared to the daily board under name."""
    today = datetime.date.today().isoformat()
    game = start(binary, work, server.url, lang, size)
    english = lang.startswith("en")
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
    game.ask("wait 0.5")
    game.ask("tap PlayPanel/HintBtn")
    game.ask("wait 0.5")
    solve(game)
    game.ask("until ResultPanel shown 10")
    game.ask("wait 1.5")
    result = game.tree()
    state = game.state()["GameController"]
    if state["player1_hintsUsed"] != 1:
        game.fail(f"hints used: {state['player1_hintsUsed']}")
    if text_of(result, "BestTxt") not in ("新紀錄", "New best"):
        game.fail(f"the first solve is no new best: {text_of(result, 'BestTxt')!r}")
    if text_of(result, "StreakTxt") != ("Daily streak: 1 day" if english else "每日連續 1 天"):
        game.fail(f"the result shows no streak of one day: {text_of(result, 'StreakTxt')!r}")
    if text_of(result, "ResultPoemTitleTxt").find(title) < 0:
        game.fail(f"the result's title is not {title!r}")
    if text_of(result, "DailyOutcomeTxt") != ("Good for #1 today" if english else "可登今日榜第 1 名"):
        game.fail(f"the result does not offer today's board: {text_of(result, 'DailyOutcomeTxt')!r}")

    # Shared under one name: the day's board on the service holds it, with the hint's 10 s.
    game.ask("tap ShareBtn")
    game.ask("until nameInput shown 10")
    game.ask("wait 1")
    game.ask("tap nameInput")
    game.ask("text " + name)
    game.ask("wait 0.2")
    game.ask("tap Confirm")
    game.ask("until DailyOutcomeTxt shown 10")
    for _ in range(50):
        if text_of(game.tree(), "DailyOutcomeTxt") == ("Today's board: #1" if english else "今日榜：第 1 名"):
            break
        game.ask("wait 0.2")
    else:
        game.fail(f"the daily share is not confirmed: {text_of(game.tree(), 'DailyOutcomeTxt')!r}")
    game.ask("wait 1")
    game.ask("shot " + os.path.join(work, "daily_result.png"))
    rows = daily_board(server.port, today)
    if [r[0] for r in rows] != [name] or rows[0][1] < 10 + int(state["gameTime"]) - 1:
        game.fail(f"the service's board of {today} holds {rows}, not {name!r} with the hint's 10 s "
                  f"over {state['gameTime']} s")
    if game.state()["Controller"]["waitingShares"] != 0:
        game.fail("a share is still waiting after the service took it")
    return game, today, title, level, theme, poem


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    server_bin = server_program(binary)
    work = new_run(work_root)
    names = {"chinese": "李白", "english": "Du Fu"}
    for folder, lang, size in RUNS:
        path = os.path.join(work, folder)
        os.makedirs(path)
        try:
            server = ServerProcess(server_bin, path, "--data", os.path.join(path, "data"), "--assets", ASSETS,
                                   log_path=os.path.join(path, "server.log"))
        except RuntimeError as e:
            raise SystemExit(f"FAIL: {e}")
        server.url = f"http://127.0.0.1:{server.port}"
        game, today, title, level, theme, poem = play_today(binary, path, server, lang, size, names[folder])
        if folder == "chinese":
            menu_checks(game, path, today, title, level, theme, poem)
        else:
            game.ask("quit")
            game.proc.wait(timeout=30)
        # A new start: the streak on the title screen, then today's board with the row marked.
        again = start(binary, path, server.url, lang, size)
        again.ask("until MenuCanvas/WaitPanel/TodayBtn shown 20")
        again.ask("wait 1")
        if text_of(again.tree(), "StreakTxt") not in ("每日連續 1 天", "Daily streak: 1 day"):
            again.fail(f"the title shows no streak: {text_of(again.tree(), 'StreakTxt')!r}")
        again.ask("shot " + os.path.join(path, "title_streak.png"))
        todays_board_screens(again, path, folder + "_" + size, names[folder], True)
        again.ask("quit")
        again.proc.wait(timeout=30)
        if folder == "chinese":
            # The other sizes of the leaderboard's screens, from a device that shared nothing.
            for other, other_lang, other_size in SHOTS:
                shot_dir = os.path.join(work, other + "_" + other_size)
                os.makedirs(shot_dir)
                g = start(binary, shot_dir, server.url, other_lang, other_size)
                g.ask("until MenuCanvas/WaitPanel/TodayBtn shown 20")
                g.ask("wait 1")
                todays_board_screens(g, work, other + "_" + other_size, names[folder], False)
                g.ask("quit")
                g.proc.wait(timeout=30)
        server.stop()
    print("ok: daily poem shared to today's board in both languages, in", keep_as_latest(work_root, work))


def menu_checks(game, work, today, title, level, theme, poem):
    """Copy result, the kept record, and the solved poem marked in the theme and poem lists."""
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


if __name__ == "__main__":
    main()
