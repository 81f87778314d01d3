#!/usr/bin/python3
"""The browser build's interface face as tools/assets/make_fonts.py cuts it (ui.otf, and
names.otf that takes its place for typed names) holds every letter of the poem card's pinyin:
the tone-marked vowels are in no text of the code, so a cut made from the code alone would draw
them as boxes. Each cut keeps its source font's time: one stamped with the time it was made
would give every build new font bytes, and every deploy a new download. Skipped (77) where
fonttools is not installed.

Usage: stage_fonts.py REPO
"""
import importlib.util
import sys
import tempfile
from pathlib import Path

try:
    from fontTools.ttLib import TTFont
except ImportError:
    print("skip: no fontTools")
    sys.exit(77)

repo = Path(sys.argv[1])
found = importlib.util.spec_from_file_location("make_fonts", repo / "tools" / "assets" / "make_fonts.py")
fonts = importlib.util.module_from_spec(found)
found.loader.exec_module(fonts)

letters = fonts.reading_chars(repo)
if not {"ǎ", "ǚ", "ü", "ā"} <= letters:
    sys.exit(f"FAIL: the readings hold no tone marks: {''.join(sorted(letters))}")
with tempfile.TemporaryDirectory() as tmp:
    for name in ("ui.otf", "names.otf"):
        out = Path(tmp) / name
        fonts.make(repo, {name: out})
        cut = TTFont(out)
        cmap = cut.getBestCmap()
        missing = sorted(c for c in letters if ord(c) not in cmap)
        if missing:
            sys.exit(f"FAIL: {name} lacks {''.join(missing)}")
        source, index = fonts.UI_FONT
        kept = TTFont(source, fontNumber=index, lazy=True)["head"].modified
        if cut["head"].modified != kept:
            sys.exit(f"FAIL: {name} is stamped {cut['head'].modified}, not its source's time {kept}")
print(f"ok: ui.otf and names.otf hold all {len(letters)} letters of the readings")
