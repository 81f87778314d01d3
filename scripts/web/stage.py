#!/usr/bin/env python3
"""Lays out the files the browser build packs and serves.

OUT/assets  the game's assets; a big picture that ships a window-sized copy
            ("card@1280.png") is replaced by that copy under its own name, so the
            first download carries one card per picture, not two.
            The other pictures (the logos) are stored with a palette of 256 colours
            where that makes them a fifth smaller or more.
OUT/cards   the opening cards of both languages as WebP, which the page decodes and writes
            into the game's file system: the current language's before the game starts,
            the other's when the language changes (until then a paper-coloured card of
            the same size, placeholder.png, stands in). late.json lists them.
OUT/fonts   the two faces as the first download carries them, cut by
            tools/assets/make_fonts.py to what the menu and the opening draw: the poem
            face with the game's texts and the theme names, titles and authors, the
            interface face with the game's texts.
OUT/late    fetched after the first frame, laid out as on the site: the poem face with
            every character of the poems, the music, the interface face with the
            common Traditional and Simplified characters, for player names, and the
            poem card's pinyin; and
            late.json, the one list of them (LATE below) that the site's page, its
            service worker, the game and make_site.py read.
"""
import argparse
import importlib.util
import json
import os
import re
import shutil
import subprocess
import struct
import sys
import zlib
from pathlib import Path

# What the page fetches after the first frame, in this order. "role" tells the game what the
# file is for (it writes the file at the same path in its own file system); "cache" tells the
# service worker to keep it from its install on ("install": the page waits for these before
# registering the worker, so that the worker's copies are revalidations), or only once the
# page has fetched it ("fetched").
LATE = [
    {"file": "fonts/poem.ttf", "role": "poem-face", "cache": "install"},
    {"file": "assets/sounds/music.ogg", "role": "music", "cache": "install"},
    {"file": "fonts/names.otf", "role": "names-face", "cache": "install"},
    {"file": "assets/pinyin.tsv", "role": "readings", "cache": "install"},
]
# The pictures that come in one copy per language ("<name>_chs.png" and "<name>_eng.png");
# they are not packed with the game, so a first visit downloads one language's.
CARDS = ("opening_title", "opening_howto")
CARD_LANGUAGES = ("chs", "eng")
CARD_QUALITY = 80
PAPER = (0xEF, 0xE7, 0xD3)
COPY_SUFFIX = re.compile(r"^(?P<stem>.+)@(?P<width>\d+)(?P<ext>\.png)$")


def font_tool(src):
    """tools/assets/make_fonts.py of the repository, as a module."""
    found = importlib.util.spec_from_file_location("make_fonts", src / "tools" / "assets" / "make_fonts.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def stage_assets(src, out):
    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(src, out)
    for copy in sorted(out.rglob("*@*.png")):
        m = COPY_SUFFIX.match(copy.name)
        if not m:
            continue
        full = copy.with_name(m["stem"] + m["ext"])
        if full.exists():
            os.replace(copy, full)


def plain_png(width, height, rgb):
    """A picture of one colour, a few kilobytes whatever its size."""
    row = b"\0" + bytes(rgb) * width
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


def compact_pictures(folder):
    """Stores each picture with a palette of 256 colours (alpha included) where that saves a
    fifth or more: the logos, ink and one red on clear, look the same and take a third."""
    try:
        from PIL import Image
    except ImportError:
        print("stage: python3-pil is missing, the pictures are packed as they are")
        return
    for png in sorted(folder.glob("*.png")):
        with Image.open(png) as im:
            im.load()
            if im.mode not in ("RGB", "RGBA"):
                continue
            small = im.quantize(256, method=Image.Quantize.FASTOCTREE)
        out = png.with_name(png.stem + ".palette.png")
        small.save(out, "PNG", optimize=True)
        if out.stat().st_size <= png.stat().st_size * 0.8:
            os.replace(out, png)
        else:
            out.unlink()


def png_size(path):
    data = path.read_bytes()[:24]
    return struct.unpack(">II", data[16:24])


def stage_cards(assets, out):
    """Moves the cards out of the packed assets into OUT/cards as WebP; returns their list."""
    tool = shutil.which("cwebp")
    if not tool:
        sys.exit("stage: cwebp is missing (apt-get install webp)")
    out.mkdir(parents=True, exist_ok=True)
    cards, size = [], None
    for name in CARDS:
        for lang in CARD_LANGUAGES:
            png = assets / "pictures" / f"{name}_{lang}.png"
            if not png.exists():
                continue
            this = png_size(png)
            if size and this != size:
                sys.exit(f"stage: {png.name} is {this[0]} x {this[1]}, the other cards {size[0]} x {size[1]}")
            size = this
            webp = out / f"{name}_{lang}.webp"
            result = subprocess.run([tool, "-quiet", "-q", str(CARD_QUALITY), "-m", "6", "-metadata", "none", str(png), "-o", str(webp)],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit(f"stage: cwebp failed for {png}: {result.stderr.strip()}")
            png.unlink()
            cards.append({"file": f"cards/{webp.name}", "as": f"assets/pictures/{png.name}", "lang": lang})
    if not cards:
        return {"files": [], "placeholder": None}
    (out / "placeholder.png").write_bytes(plain_png(size[0], size[1], PAPER))
    return {"files": cards, "placeholder": "cards/placeholder.png"}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--source", required=True, type=Path, help="the repository")
    ap.add_argument("--out", required=True, type=Path)
    args = ap.parse_args()
    src = args.source
    stage_assets(src / "assets", args.out / "assets")
    cards_dir = args.out / "cards"
    if cards_dir.exists():
        shutil.rmtree(cards_dir)
    cards = stage_cards(args.out / "assets", cards_dir)
    compact_pictures(args.out / "assets" / "pictures")

    fonts = font_tool(src)
    late = args.out / "late"
    for stale in (late, args.out / "fonts"):
        if stale.exists():
            shutil.rmtree(stale)
    late_fonts = {"poem-face": "poem.ttf", "names-face": "names.otf"}
    for entry in LATE:
        out = late / entry["file"]
        out.parent.mkdir(parents=True, exist_ok=True)
        if entry["role"] == "music":
            os.replace(args.out / "assets" / "sounds" / "music.ogg", out)
        elif entry["role"] == "readings":  # the poem card's pinyin, read when a card first shows it
            os.replace(args.out / "assets" / "pinyin.tsv", out)
    where = {name: args.out / "fonts" / name for name in ("menu.ttf", "ui.otf")}
    where.update({late_fonts[e["role"]]: late / e["file"] for e in LATE if e["role"] in late_fonts})
    fonts.make(src, where)
    (late / "late.json").write_text(json.dumps({"files": LATE, "cards": cards}, indent=1) + "\n", encoding="utf-8")
    for f in sorted(args.out.rglob("*")):
        if f.is_file():
            print(f"stage: {f.relative_to(args.out)} {f.stat().st_size} bytes")


if __name__ == "__main__":
    main()
