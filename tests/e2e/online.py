#!/usr/bin/env python3
"""The game online, end to end: the real game binary against the real poem-tiles-server on a
free loopback port with SQLite in a temporary folder, driven through --automation.

1. One player solves a poem through the menu, shares, types a Chinese name, confirms with three
   quick taps (one row is stored), reads the place on the result card, and finds the row on the
   menu's leaderboard screen; Back from the leaderboard leads to the theme list it was opened from.
2. Two players both qualify: two uploads, board 1's first.
3. A service that answers a newer version: the update notice covers the menu and takes its presses.
5. A share made while the service is down is kept, the card says so and offers Retry; once the
   service is back a Retry sends it, once. The menu's leaderboard names its poem and level, says
   when the service cannot be reached (not "no records"), and its Retry shows the rows once the
   service is back, the one shared from this device marked.
6. Two players, one poem each: player 2 goes back and takes another theme; both choose again
   in it and the game plays the poems chosen there.
4. The same service over HTTPS with a CA made at test time: trusted through ca_file it works;
   without it the certificate is refused and nothing is uploaded.

Usage: online.py <path-to-poem-tiles> <work-dir>
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Game, keep_as_latest, new_run, server_program, solve_part  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from server_process import ServerProcess  # noqa: E402

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")


class Server(ServerProcess):
    """The server on the game's own assets, SQLite in work/data, its output in work/server.log."""

    def __init__(self, binary, work, *args, cert=None, data=None):
        self.data = data or os.path.join(work, "data")
        self.scheme = "https" if cert else "http"
        tls = ["--cert", cert[0], "--key", cert[1]] if cert else []
        try:
            super().__init__(binary, work, "--data", self.data, "--assets", ASSETS, *tls, *args,
                             log_path=os.path.join(work, "server.log"))
        except RuntimeError as e:
            raise SystemExit(f"FAIL: {e}")
        self.url = f"{self.scheme}://127.0.0.1:{self.port}"

    def records(self):
        """Every stored record in the order stored: (poem, level, name, time, score)."""
        out = subprocess.run([self.binary, "--data", self.data, "admin", "export"], capture_output=True, text=True,
                             check=True).stdout.splitlines()
        rows = [dict(zip(out[0].split("\t"), line.split("\t"))) for line in out[1:]]
        rows.sort(key=lambda r: int(r["id"]))
        return [(r["poem"], int(r["level"]), r["playerName"], int(r["time"]), int(r["score"])) for r in rows]

    def stop(self):
        super().stop()


def start_game(binary, work, url, *args, ca=None):
    os.environ["POEM_TILES_SERVICE_URL"] = url
    os.environ["POEM_TILES_LOCAL_SERVER"] = ""
    os.environ["POEM_TILES_CA_FILE"] = ca or ""
    os.makedirs(work, exist_ok=True)
    return Game(binary, work, *args)


def press(game, name):
    """Waits for a control, lets its screen finish fading in, and taps it."""
    game.ask(f"until {name} shown 20")
    game.ask("wait 1")
    game.ask("tap " + name)


def finish(game):
    game.ask("quit")
    status = game.proc.wait(timeout=30)
    if status != 0:
        game.fail(f"the game exited with status {status}")


def log_has(game, text):
    game.log.flush()
    with open(game.log_path, encoding="utf-8") as f:
        return text in f.read()


def share_name(game, name, shot=None):
    """Types name into the shown name field (a press focuses it) and confirms it."""
    game.ask("until nameInput shown 10")
    game.ask("wait 1")
    game.ask("tap nameInput")
    game.ask("text " + name)
    game.ask("wait 0.2")
    field = [e for e in game.tree() if e["path"].endswith("nameInput/Text")]
    if len(field) != 1 or field[0]["text"] != name + "|":
        game.fail(f"the name field shows {[e['text'] for e in field]}, not {name!r} and the caret")
    if shot:
        game.ask("shot " + shot)
    game.ask("tap Confirm")


def one_text(game, name):
    found = [e["text"] for e in game.tree() if e["name"] == name]
    if len(found) != 1:
        game.fail(f"{len(found)} shown elements named {name}")
    return found[0]


def outcome(game):
    """The result card's outcome lines, board by board."""
    return [e["text"] for e in game.tree() if e["name"] == "OutcomeTxt"]


def wait_outcome(game, part, seconds=10):
    """Waits until every outcome line on the result card holds part."""
    for _ in range(int(seconds * 5)):
        lines = outcome(game)
        if lines and all(part in line for line in lines):
            return lines
        game.ask("wait 0.2")
    game.fail(f"the result card reads {outcome(game)}, not {part!r}")


def to_menu(game):
    """From the result card back to the menu's theme list."""
    press(game, "ResultPanel/Tomenu")
    game.ask("until Theme0 shown 20")


def one_player_share_and_leaderboard(binary, server_bin, work):
    server = Server(server_bin, os.path.join(work, "svc1"))
    try:
        game = start_game(binary, os.path.join(work, "one"), server.url)
        press(game, "MenuCanvas/WaitPanel/StartBtn")
        press(game, "OnePlayerBtn")
        press(game, "Theme0")
        press(game, "Poem0")
        press(game, "EasyBtn")
        game.ask("until GameCanvas/WaitPanel/StartBtn shown 20")
        game.ask("wait 1")
        title = game.state()["GameController"]["player1_poemName"]
        game.ask("tap GameCanvas/WaitPanel/StartBtn")
        game.ask("until couldObj hidden 5")
        moves = 0
        while game.state()["GameController"]["nowState"] == "Start":
            moves = solve_part(game, moves)
            game.ask("wait 0.5")
        game.ask("until ShareBtn shown 10")  # an empty leaderboard: a clean solve qualifies
        press(game, "ShareBtn")
        share_name(game, "李白", os.path.join(work, "share.png"))
        game.ask("tap Confirm")  # two more taps while the panel fades out send nothing more
        game.ask("tap Confirm", ok=None)
        wait_outcome(game, "已上傳：第 1 名")
        game.ask("shot " + os.path.join(work, "shared.png"))
        to_menu(game)
        stored = server.records()
        if [(p, lv, n, s) for p, lv, n, _, s in stored] != [(title, 0, "李白", 100)]:
            game.fail(f"the service holds {stored}, not 李白's 100% on {title!r}")

        # The menu's leaderboard for that poem at Easy.
        game.ask("tap MenuBtn")
        press(game, "MenuDrawer/RatingBtn")
        press(game, "RatingEasyBtn")
        game.ask("until Rating0 shown 10")
        game.ask("wait 1")
        row = {e["name"]: e["text"] for e in game.tree() if "/Rating0/" in e["path"]}
        want_time = "%02d:%02d" % divmod(stored[0][3], 60)
        if row != {"noTxt": "1.", "NameTxt": "李白", "TitleTxt": "100%", "TimeTxt": want_time, "MineTxt": "你"}:
            game.fail(f"the leaderboard row reads {row}")
        game.ask("shot " + os.path.join(work, "leaderboard.png"))
        # Normal has no records: the short line instead of rows.
        game.ask("key Escape")
        press(game, "RatingNormalBtn")
        game.ask("until NoRecordsTxt shown 10")
        if any(e["name"] == "Rating0" for e in game.tree()):
            game.fail("rows of Easy are left on Normal's board")
        # Back from the leaderboard: its level choice, then the theme list it was opened from.
        game.ask("key Escape")
        game.ask("until RatingEasyBtn shown 5")
        game.ask("wait 1")
        game.ask("key Escape")
        game.ask("until Theme0 shown 5")
        game.ask("wait 1")
        if game.state()["MenuController"]["nowState"] != "Theme":
            game.fail(f"Back from the leaderboard led to {game.state()['MenuController']['nowState']}")
        finish(game)
    finally:
        server.stop()
    return moves


def two_players_upload_in_order(binary, server_bin, work):
    server = Server(server_bin, os.path.join(work, "svc2"))
    try:
        game = start_game(binary, os.path.join(work, "two"), server.url, "--scene", "GameMultiPlay", "--theme", "0",
                          "--poem", "1", "--level", "0", "--autoplay")
        game.ask("until ShareBtn shown 120")
        press(game, "ShareBtn")
        share_name(game, "甲一")
        game.ask("wait 1")
        if server.records() and server.records()[0][2] != "甲一":
            game.fail(f"board 1's upload is not first: {server.records()}")
        share_name(game, "乙二", os.path.join(work, "share2.png"))
        wait_outcome(game, "已上傳")
        game.ask("shot " + os.path.join(work, "shared2.png"))
        to_menu(game)
        names = [r[2] for r in server.records()]
        if names != ["甲一", "乙二"]:
            game.fail(f"the uploads arrived as {names}, not board 1's then board 2's")
        if {r[1] for r in server.records()} != {0}:
            game.fail(f"the uploads do not carry level 0: {server.records()}")
        finish(game)
    finally:
        server.stop()


def share_while_the_service_is_down(binary, server_bin, work):
    folder = os.path.join(work, "svc5")
    server = Server(server_bin, folder)
    port, data = server.port, server.data
    try:
        game = start_game(binary, os.path.join(work, "down"), server.url, "--scene", "Game", "--theme", "0",
                          "--poem", "3", "--level", "1", "--autoplay")
        game.ask("until ShareBtn shown 120")  # the board was fetched while the service was up
        title = game.state()["GameController"]["player1_poemName"]
        server.stop()
        press(game, "ShareBtn")
        share_name(game, "王維")
        wait_outcome(game, "連不上排行榜")
        game.ask("until RetryBtn shown 5")
        game.ask("shot " + os.path.join(work, "kept.png"))
        if game.state()["Controller"]["waitingShares"] != 1:
            game.fail("the share is not kept to be sent")
        server = Server(server_bin, folder, "--listen", f"127.0.0.1:{port}", data=data)
        press(game, "RetryBtn")
        wait_outcome(game, "已上傳")
        game.ask("wait 20")  # past the automatic retry: nothing goes up twice
        stored = [(p, lv, n, s) for p, lv, n, _, s in server.records()]
        if stored != [(title, 1, "王維", 100)]:
            game.fail(f"the service holds {stored} after the share kept while it was down")

        # The menu's leaderboard while the service is down says so, and Retry shows the rows
        # once it is back, the one shared from here marked.
        to_menu(game)
        server.stop()
        game.ask("tap MenuBtn")
        press(game, "MenuDrawer/RatingBtn")
        game.ask("until ratingPoemTxt shown 5")
        if one_text(game, "ratingPoemTxt") != f"〈{title}〉":
            game.fail(f"the leaderboard names {one_text(game, 'ratingPoemTxt')!r}, not {title!r}")
        press(game, "RatingNormalBtn")
        game.ask("until RatingErrorTxt shown 15")
        if any(e["name"] == "NoRecordsTxt" for e in game.tree()):
            game.fail("an unreached leaderboard says it has no records")
        game.ask("shot " + os.path.join(work, "leaderboard_unreached.png"))
        server = Server(server_bin, folder, "--listen", f"127.0.0.1:{port}", data=data)
        press(game, "RatingRetryBtn")
        game.ask("until Rating0 shown 15")
        game.ask("wait 1")
        row = {e["name"]: e["text"] for e in game.tree() if "/Rating0/" in e["path"]}
        if row.get("NameTxt") != "王維" or row.get("MineTxt") != "你":
            game.fail(f"the row shared from this device reads {row}")
        if one_text(game, "ratingHeadTxt") != f"〈{title}〉  普通":
            game.fail(f"the leaderboard's head reads {one_text(game, 'ratingHeadTxt')!r}")
        game.ask("shot " + os.path.join(work, "leaderboard_mine.png"))
        finish(game)
    finally:
        server.stop()


def two_players_change_theme(binary, server_bin, work):
    server = Server(server_bin, os.path.join(work, "svc6"))
    try:
        game = start_game(binary, os.path.join(work, "rechoose"), server.url)
        for name in ("MenuCanvas/WaitPanel/StartBtn", "TwoPlayersBtn", "OwnPoemBtn", "Theme0", "Poem1"):
            press(game, name)
        press(game, "BackBtn")
        press(game, "Theme1")
        game.ask("until Poem2 shown 10")
        game.ask("wait 1")
        texts = {e["name"]: e["text"] for e in game.tree() if e["name"] in ("playerPoemTitleTxt", "rechooseTxt")}
        if texts.get("playerPoemTitleTxt") != "玩家一" or "重新選詩" not in texts.get("rechooseTxt", ""):
            game.fail(f"after a new theme the captions read {texts}")
        game.ask("shot " + os.path.join(work, "rechoose.png"))
        titles = [e["text"] for e in game.tree() if e["path"].endswith(("Poem0/Title", "Poem2/Title"))]
        press(game, "Poem0")
        press(game, "Poem2")
        press(game, "EasyBtn")
        game.ask("until ReadyBtn[0] shown 20")
        board = game.state()["GameController"]
        if [board["player1_poemName"], board["player2_poemName"]] != titles:
            game.fail(f"the game plays {board['player1_poemName']!r} and {board['player2_poemName']!r}, "
                      f"not the poems chosen in the new theme {titles}")
        finish(game)
    finally:
        server.stop()


def update_notice(binary, server_bin, work):
    server = Server(server_bin, os.path.join(work, "svc3"), "--version-reply",
                    "9.0,9.0,https://apps.example/ios,https://apps.example/android")
    try:
        game = start_game(binary, os.path.join(work, "notice"), server.url)
        wait_version_check(game)
        game.ask("until VersionPanel shown 5")
        game.ask("until MenuCanvas/WaitPanel/StartBtn shown 20")
        game.ask("wait 1")
        texts = {e["path"].split("/")[-1]: e.get("text") for e in game.tree() if e["path"].startswith("Controller/")}
        if texts.get("msgTxt") != "請下載再新版本再繼續" or texts.get("Text") != "往應用程式商店":
            game.fail(f"the notice reads {texts}")
        game.ask("shot " + os.path.join(work, "notice.png"))
        tapped = game.ask("tap MenuCanvas/WaitPanel/StartBtn", ok=None)
        if tapped.get("ok") and tapped.get("pressed") == "StartBtn":
            game.fail("the menu under the notice took a press")
        game.ask("wait 2")
        if game.ask("state")["scene"] != "Menu" or any(e["name"] == "OnePlayerBtn" for e in game.tree()):
            game.fail("the menu moved on under the notice")
        if not log_has(game, "store link https://apps.example/android"):
            game.fail("the notice does not hold the Android store link")
        finish(game)
    finally:
        server.stop()


def wait_version_check(game, seconds=60):
    """Waits, half a second of game time at a time, until the version check has its answer
    (its request waits for the end of the start-up)."""
    for _ in range(seconds * 2):
        if game.state().get("VersionController", {}).get("checked"):
            return
        game.ask("wait 0.5")
    game.fail(f"the version check had no answer after {seconds} s of game time")


def make_ca(work):
    """A CA and a server certificate for 127.0.0.1 signed by it."""
    d = os.path.join(work, "tls")
    os.makedirs(d, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", "ca.key", "-out", "ca.pem",
        "-subj", "/CN=Poem Tiles test CA")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(d, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
        "-extfile", "san.ext", "-out", "server.pem")
    return os.path.join(d, "ca.pem"), os.path.join(d, "server.pem"), os.path.join(d, "server.key")


def over_https(binary, server_bin, work):
    ca, cert, key = make_ca(work)
    server = Server(server_bin, os.path.join(work, "svc4"), cert=(cert, key))
    try:
        # Not trusted: the system's certificates do not know the test CA.
        game = start_game(binary, os.path.join(work, "untrusted"), server.url, "--scene", "Game", "--theme", "0",
                          "--poem", "2", "--level", "0", "--autoplay")
        game.ask("until ResultPanel shown 120")
        game.ask("wait 1")
        if any(e["name"] == "ShareBtn" for e in game.tree()):
            game.fail("the share button shows though the service's certificate was refused")
        if not log_has(game, "leaderboard: ") or not log_has(game, "certificate"):
            game.fail("no certificate refusal in the log")
        finish(game)

        # Trusted through ca_file: the record goes up over HTTPS.
        game = start_game(binary, os.path.join(work, "trusted"), server.url, "--scene", "Game", "--theme", "0",
                          "--poem", "2", "--level", "0", "--autoplay", ca=ca)
        game.ask("until ShareBtn shown 120")
        press(game, "ShareBtn")
        share_name(game, "杜甫")
        wait_outcome(game, "已上傳")
        to_menu(game)
        if [r[2] for r in server.records()] != ["杜甫"]:
            game.fail(f"the service holds {server.records()} after the HTTPS upload")
        finish(game)
    finally:
        server.stop()


def main():
    binary, work_root = sys.argv[1], sys.argv[2]
    server_bin = server_program(binary)
    work = new_run(work_root)
    moves = one_player_share_and_leaderboard(binary, server_bin, work)
    two_players_upload_in_order(binary, server_bin, work)
    share_while_the_service_is_down(binary, server_bin, work)
    two_players_change_theme(binary, server_bin, work)
    update_notice(binary, server_bin, work)
    over_https(binary, server_bin, work)
    latest = keep_as_latest(work_root, work)
    print(f"ok: shared once after {moves} drags, two uploads in order, a share kept while the service was down and "
          f"sent once, a new theme for player 2, the notice, HTTPS; screenshots in {latest}")


if __name__ == "__main__":
    main()
