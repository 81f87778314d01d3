#!/usr/bin/python3
"""Cuts the browser build's fonts down to the characters the game draws with them:

    /usr/bin/python3 tools/assets/make_fonts.py --source . --out DIR [--list]

The characters come from the game's own texts: the string literals of its sources (every
label, heading and message, both languages) and the theme files' tables (theme names,
titles and authors, the poems). Four files:

menu.ttf   AR PL UKai TW (the poem face) with everything the menu and the opening draw in
           it: the game's texts (its headings) and the theme names, titles and authors.
ui.otf     Noto Sans CJK TC (the interface face) with the game's texts, the letters of
           the poem card's pinyin (assets/pinyin.tsv: tone-marked vowels no literal holds),
           and the characters of the theme files that UKai lacks (the poem face falls
           back to it).
           menu.ttf and ui.otf come with the first download.
poem.ttf   AR PL UKai TW with every character of the theme files and the game's texts:
           the poems' tiles, and headings in one typeface.
names.otf  Noto Sans CJK TC with the common Traditional and Simplified characters (Big5
           level 1, GB2312 level 1) besides all of the above, for names players type.

All keep printable ASCII and the punctuation a name or message may use, and the layout
features a shaper applies by itself (pyftsubset's default set; the game asks for no other):
the fonts' alternates for other regions, widths and styles go, with the glyphs only they
reach. Their outlines
are stored on a grid of UNITS_PER_EM units to the em: the shapes do not change visibly, and
the smaller coordinates compress by a quarter. --list prints how many characters each holds
instead of writing them. Needs Debian's fonttools (pyftsubset).
"""
import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

POEM_FONT = ("/usr/share/fonts/truetype/arphic/ukai.ttc", 2)  # AR PL UKai TW
UI_FONT = ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 3)  # Noto Sans CJK TC

ASCII = {chr(c) for c in range(0x20, 0x7F)}
# Punctuation a name or a message may use that the texts do not happen to contain.
EXTRA = set("，。、：；！？「」『』（）《》〈〉…—·‧－～　×“”‘’")
IDEOGRAPHIC_SPACE = "\u3000"
# The outlines' grid (UKai has 1024 units to the em, Noto Sans CJK 1000): for text up to 256 px
# a unit is at most a pixel, so rounding moves no point of an outline by more than half a pixel.
UNITS_PER_EM = 256


def string_literals(code):
    """The contents of the C++ string literals of a source text (comments skipped)."""
    out, i, n = [], 0, len(code)
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            i = code.find("\n", i)
            i = n if i < 0 else i
        elif code.startswith("/*", i):
            i = code.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "'":  # a character literal, which may hold a quote
            j = i + 1
            while j < n and code[j] != "'":
                j += 2 if code[j] == "\\" else 1
            i = j + 1
        elif c == 'R' and code.startswith('R"', i) and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            open_ = code.find("(", i + 2)
            end = code.find(")" + code[i + 2:open_] + '"', open_)
            out.append(code[open_ + 1:end])
            i = end + len(code[i + 2:open_]) + 2
        elif c == '"':
            j, piece = i + 1, []
            while j < n and code[j] != '"':
                if code[j] == "\\":
                    piece.append(code[j:j + 2])
                    j += 2
                else:
                    piece.append(code[j])
                    j += 1
            out.append("".join(piece))
            i = j + 1
        else:
            i += 1
    return out


def game_text_chars(source):
    """Every character of the string literals in the game's sources, but controls."""
    chars = set()
    for p in sorted((source / "src").rglob("*")):
        if p.suffix in (".cpp", ".h", ".inc"):
            for literal in string_literals(p.read_text(encoding="utf-8")):
                chars |= set(literal)
    return {c for c in chars if c >= " "}


def theme_tables(source):
    """(menu characters, poem characters) of the theme files: the first is what the menu
    lists (theme names, titles, authors), the second the poems' texts."""
    menu, poems = set(), set()
    for p in sorted((source / "assets").glob("Data*_1.txt")):
        lines = p.read_text(encoding="utf-8").splitlines()
        if not lines:
            continue
        menu |= set(lines[0].replace("|", ""))
        for line in lines[1:]:
            head, _, text = line.partition("|")
            menu |= set(head.replace(IDEOGRAPHIC_SPACE, ""))
            poems |= set(text)
    return {c for c in menu if c > " "}, {c for c in poems if c > " "}


def reading_chars(source):
    """The letters of the poem card's pinyin, the readings of assets/pinyin.tsv."""
    chars = set()
    path = source / "assets" / "pinyin.tsv"
    if path.exists():
        for line in path.read_text(encoding="utf-8").splitlines():
            if line and not line.startswith("#") and "\t" in line:
                chars |= set(line.split("\t", 1)[1])
    return chars - {" "}


def common_hanzi():
    """Big5 level 1 (5401 common Traditional) and GB2312 level 1 (3755 common Simplified)."""
    chars = set()
    for lead in range(0xA4, 0xC7):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            if (lead, trail) > (0xC6, 0x7E):
                break
            try:
                chars.add(bytes([lead, trail]).decode("big5"))
            except UnicodeDecodeError:
                pass
    for lead in range(0xB0, 0xD8):
        for trail in range(0xA1, 0xFF):
            try:
                chars.add(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def lacking(font, chars):
    """The characters of chars that font has no glyph for."""
    from fontTools.ttLib import TTFont
    path, index = font
    cmap = TTFont(path, fontNumber=index, lazy=True).getBestCmap()
    return {c for c in chars if ord(c) not in cmap}


def glyph_sets(source):
    """The characters of each file, by its name."""
    texts = game_text_chars(source)
    menu, poems = theme_tables(source)
    base = ASCII | EXTRA
    kai_lacks = lacking(POEM_FONT, texts | menu | poems)
    readings = reading_chars(source)
    return {
        "menu.ttf": (POEM_FONT, texts | menu | base),
        "ui.otf": (UI_FONT, texts | readings | kai_lacks | base),
        "poem.ttf": (POEM_FONT, texts | menu | poems | base),
        "names.otf": (UI_FONT, common_hanzi() | texts | readings | menu | poems | base),
    }


def subset(font, chars, out):
    path, index = font
    out.parent.mkdir(parents=True, exist_ok=True)
    text = out.with_name(out.name + ".chars.txt")
    text.write_text("".join(sorted(chars)), encoding="utf-8")
    tool = shutil.which("pyftsubset") or "pyftsubset"
    cmd = [tool, path, f"--font-number={index}", f"--text-file={text}", f"--output-file={out}",
           "--drop-tables+=FFTM", "--no-hinting"]
    result = subprocess.run(cmd, capture_output=True, text=True)
    text.unlink()
    if result.returncode != 0:
        sys.exit(f"make_fonts: pyftsubset failed for {path}: {result.stderr.strip()}")
    coarser_grid(out)


def coarser_grid(path):
    """Stores the font at PATH with UNITS_PER_EM units to the em (metrics and layout tables
    scaled with the outlines). The font's time is kept, so the same input cuts the same bytes."""
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.scaleUpem import scale_upem
    font = TTFont(path, recalcTimestamp=False)
    if font["head"].unitsPerEm > UNITS_PER_EM:
        scale_upem(font, UNITS_PER_EM)
        font.save(path)


def make(source, where):
    """Writes each file of where (its name: the path to write it at)."""
    sets = glyph_sets(source)
    for name, out in where.items():
        font, chars = sets[name]
        subset(font, chars, out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--source", type=Path, default=Path("."), help="the repository")
    ap.add_argument("--out", type=Path, help="where the fonts go")
    ap.add_argument("--list", action="store_true", help="print the character counts only")
    args = ap.parse_args()
    if args.list:
        for name, (_, chars) in glyph_sets(args.source).items():
            print(f"{name}: {len(chars)} characters")
        return
    if not args.out:
        ap.error("--out is needed unless --list")
    make(args.source, {name: args.out / name for name in ("menu.ttf", "ui.otf", "poem.ttf", "names.otf")})


if __name__ == "__main__":
    main()
