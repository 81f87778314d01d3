#!/usr/bin/env python3
"""The menu of the real game under SDL's dummy drivers, driven through --automation as a
player would: the opening, the title screen, one player, a theme, a poem scrolled into
view by dragging the list, a level, the game with exactly those choices, the poem solved,
and the menu again at the theme list; then, in English, two players choosing a poem each,
to "GameMultiPlay". Every menu screen is saved as a screenshot in both languages (in the
work folder, kept as "latest").

Usage: menu_flows.py <path-to-poem-tiles> <work-dir>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import HEIGHT, WIDTH, Game, centre, keep_as_latest, new_run, one, solve  # noqa: E402


def at(game, suffix):
    """The one shown element whose path ends with suffix."""
    found = [e for e in game.tree() if e["path"] == suffix or e["path"].endswith("/" + suffix)]
    if len(found) != 1:
        game.fail(f"{len(found)} shown elements at {suffix}")
    return found[0]


class Menu:
    def __init__(self, game, work, lng):
        self.game, self.work, self.lng = game, work, lng

    def shot(self, screen):
        path = os.path.join(self.work, f"menu_{self.lng}_{screen}.png")
        self.game.ask("shot " + path)
        if os.path.getsize(path) < 1000:
            self.game.fail(f"{path} is empty")

    def menu_state(self):
        return self.game.state()["MenuController"]

    def settle(self):
        """Waits for the panel change and its fade (0.45 s, then 0.74 s)."""
        self.game.ask("wait 1.4")

    def tap(self, name):
        answer = self.game.ask("tap " + name)
        if not answer["pressed"] or not answer["pressed"].startswith(name.split("/")[-1]):
            self.game.fail(f"the tap on {name} pressed {answer['pressed']!r}")

    def go(self, name, state, screen=None):
        self.tap(name)
        self.settle()
        got = self.menu_state()["nowState"]
        if got != state:
            self.game.fail(f"{name} led to {got}, not {state}")
        if screen:
            self.shot(screen)

    def scroll_into_view(self, item):
        """Drags the list up until item lies wholly inside the list's viewport."""
        for _ in range(20):
            elements = self.game.tree()
            view = one(elements, "PoemList")
            target = one(elements, item)
            vx, vy, vw, vh = view["rect"]
            x, y, w, h = target["rect"]
            if y >= vy and y + h <= vy + vh:
                return target
            cx = vx + vw / 2
            # Window y grows downwards: dragging up brings later items in.
            step = min(vh * 0.6, (y + h) - (vy + vh) + 10)
            self.game.ask(f"drag {cx:.1f} {vy + vh * 0.8:.1f} {cx:.1f} {vy + vh * 0.8 - step:.1f} 12")
            self.game.ask("wait 1.5")  # the glide settles
            if self.menu_state()["nowState"] != "poem":
                self.game.fail("a drag on the poem list pressed a poem")
        self.game.fail(f"{item} never came into view")

    def side_screens(self):
        """The pull-out menu, the settings, the leaderboard's level choice, and Back."""
        self.tap("MenuBtn")
        self.game.ask("wait 0.5")
        self.shot("pullout_menu")
        self.go("SettingBtn", "Setting", "setting")
        self.game.ask("key Escape")
        self.settle()


def finish(game):
    game.ask("quit")
    if game.proc.wait(timeout=30) != 0:
        game.fail("the game did not exit cleanly")


def one_player(binary, work):
    game = Game(binary, work)
    menu = Menu(game, work, "chs")
    game.ask("until StartBtn shown 20")
    game.ask("wait 1")
    if game.state()["MenuController"]["nowState"] != "Wait":
        game.fail("the menu does not open at the title screen")
    menu.shot("wait")
    menu.side_screens()
    menu.go("StartBtn", "Player", "player")
    menu.go("OnePlayerBtn", "Theme", "theme")
    menu.go("Theme3", "poem")
    game.ask("until Poem0 shown 10")
    game.ask("wait 1")
    menu.shot("poem")
    target = menu.scroll_into_view("Poem30")
    menu.shot("poem_scrolled")
    title = at(game, target["path"] + "/Title")["text"]
    menu.go(target["path"], "Level", "level")
    menu.tap("NormalBtn")
    game.ask("wait 0.8")
    menu.shot("loading")
    game.ask("until StartBtn shown 10")
    c = game.ask("state")
    ctl, board = c["controllers"]["Controller"], c["controllers"]["GameController"]
    if c["scene"] != "Game" or (ctl["player"], ctl["theme"], ctl["player1_PoemNo"], ctl["level"]) != (1, 3, 30, 1):
        game.fail(f"the game does not have the menu's choices: {c}")
    if board["player1_poemName"] != title:
        game.fail(f"the game plays {board['player1_poemName']!r}, the button said {title!r}")
    game.ask("wait 1")
    game.ask("tap StartBtn")
    game.ask("until couldObj hidden 5")
    solve(game)
    game.ask("until ResultPanel shown 10")
    game.ask("wait 1.5")
    back = [e for e in game.tree() if e["name"] == "Tomenu" and e["input"]]
    if len(back) != 1:
        game.fail(f"{len(back)} Back-to-menu buttons on the result panel")
    game.ask("tap " + back[0]["path"])
    game.ask("until Theme0 shown 20")
    game.ask("wait 1.5")
    after = game.ask("state")
    menu_now = after["controllers"]["MenuController"]
    if after["scene"] != "Menu" or menu_now["nowState"] != "Theme" or menu_now["theme"] != 3:
        game.fail(f"after the game the menu is not at the theme list with theme 3: {after}")
    menu.shot("theme_after_game")
    finish(game)


def two_players(binary, work):
    game = Game(binary, work)
    menu = Menu(game, work, "eng")
    game.ask("until LanguageBtn shown 20")
    game.ask("wait 1")
    menu.tap("LanguageBtn")
    game.ask("wait 0.2")
    if game.state()["Controller"]["lng"] != "Eng" or at(game, "StartBtn/Text")["text"] != "Start":
        game.fail("the language button did not switch to English")
    menu.shot("wait")
    menu.side_screens()
    menu.go("StartBtn", "Player", "player")
    menu.go("TwoPlayersBtn", "MultiTheme", "multitheme")
    menu.go("OwnPoemBtn", "Theme", "theme")
    if at(game, "Theme0/Text")["text"] != "Five-character quatrains":
        game.fail("the theme list is not in English")
    menu.go("Theme0", "poem")
    game.ask("until Poem0 shown 10")
    game.ask("wait 1")
    menu.shot("poem")
    if one(game.tree(), "playerPoemTitleTxt")["text"] != "Player1":
        game.fail("player 1 is not named on the poem list")
    menu.tap("Poem1")
    game.ask("wait 0.2")
    if one(game.tree(), "playerPoemTitleTxt")["text"] != "Player2":
        game.fail("player 2 is not named after player 1 chose")
    menu.shot("poem_player2")
    target = menu.scroll_into_view("Poem12")
    menu.go(target["path"], "Level", "level")
    menu.tap("HardBtn")
    game.ask("until ReadyBtn shown 10")
    c = game.ask("state")
    ctl = c["controllers"]["Controller"]
    got = (ctl["player"], ctl["isMultiTheme"], ctl["theme"], ctl["player1_PoemNo"], ctl["player2_PoemNo"], ctl["level"])
    if c["scene"] != "GameMultiPlay" or got != (2, True, 0, 1, 12, 2):
        game.fail(f"the two-player game does not have the menu's choices: {c}")
    finish(game)


def first_run_language(binary, work):
    """No stored language: the first run takes the system's, later runs keep the stored one."""
    def start(folder, lang):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
        game = Game(binary, os.path.join(work, folder), env={"POEM_TILES_FIRST_LANGUAGE": "system", "LANG": lang,
                                                             "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""})
        game.ask("until StartBtn shown 20")
        game.ask("wait 1")
        return game

    for folder, lang, want, start_text, switch_text in (("english", "en_GB.UTF-8", "Eng", "Start", "中文"),
                                                         ("chinese", "zh_TW.UTF-8", "Chs", "開始", "English"),
                                                         ("unnamed", "C.UTF-8", "Chs", "開始", "English")):
        game = start(folder, lang)
        got = (game.state()["Controller"]["lng"], at(game, "StartBtn/Text")["text"], at(game, "LanguageBtn/Text")["text"])
        if got != (want, start_text, switch_text):
            game.fail(f"a first run under LANG={lang} shows {got}, not {(want, start_text, switch_text)}")
        finish(game)
    # The stored choice wins over the system's language on the next run.
    game = start("english", "zh_TW.UTF-8")
    if game.state()["Controller"]["lng"] != "Eng":
        game.fail("a later run did not keep the stored language")
    finish(game)


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    work = new_run(work_root)
    for flow in (first_run_language, one_player, two_players):
        folder = os.path.join(work, flow.__name__)
        os.makedirs(folder)
        flow(binary, folder)
    latest = keep_as_latest(work_root, work)
    print(f"ok: both flows; {WIDTH}x{HEIGHT} screenshots in {latest}")


if __name__ == "__main__":
    main()
