#!/usr/bin/python3
"""The browser build's fonts as tools/assets/make_fonts.py cuts them. The interface face
(ui.otf, and names.otf that takes its place for typed names) holds every letter of the poem
card's pinyin: the tone-marked vowels are in no text of the code, so a cut made from the code
alone would draw them as boxes. Each cut keeps its source font's time: one stamped with the
time it was made would give every build new font bytes, and every deploy a new download. The
poem face (poem.ttf, falling back to ui.otf where AR PL UKai lacks a character) draws every
character of every title, author and text of the theme files: one put into a theme file (a
corrected text, a new poem) that the cut left out would be a box in the browser only. Skipped
(77) where fonttools is not installed.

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
# The theme files' characters, read here rather than by make_fonts, so that a fault in its
# reader shows: each with the first place it stands.
drawn = {}
for path in sorted((repo / "assets").glob("Data*_1.txt")):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines()[1:], 2):
        for c in line.replace("|", "").replace("\u3000", ""):
            drawn.setdefault(c, f"{path.name}:{number}")
if len(drawn) < 2000:
    sys.exit(f"FAIL: only {len(drawn)} characters in the theme files")
cmaps = {}
with tempfile.TemporaryDirectory() as tmp:
    for name in ("ui.otf", "names.otf", "poem.ttf"):
        out = Path(tmp) / name
        fonts.make(repo, {name: out})
        cut = TTFont(out)
        cmaps[name] = cut.getBestCmap()
        if name == "poem.ttf":
            continue
        missing = sorted(c for c in letters if ord(c) not in cmaps[name])
        if missing:
            sys.exit(f"FAIL: {name} lacks {''.join(missing)}")
        source, index = fonts.UI_FONT
        kept = TTFont(source, fontNumber=index, lazy=True)["head"].modified
        if cut["head"].modified != kept:
            sys.exit(f"FAIL: {name} is stamped {cut['head'].modified}, not its source's time {kept}")
missing = sorted(c for c in drawn if ord(c) not in cmaps["poem.ttf"] and ord(c) not in cmaps["ui.otf"])
if missing:
    sys.exit("FAIL: no glyph in the cut poem face or its fallback for "
             + ", ".join(f"{c} ({drawn[c]})" for c in missing[:20]))
fallback = "".join(sorted(c for c in drawn if ord(c) not in cmaps["poem.ttf"]))
print(f"ok: ui.otf and names.otf hold all {len(letters)} letters of the readings; poem.ttf and ui.otf "
      f"draw all {len(drawn)} characters of the theme files ({fallback or 'none'} by ui.otf)")
