#!/usr/bin/python3
"""The browser build's poem face, as tools/assets/make_fonts.py cuts it from the theme files,
draws every character of every shipped poem: each title, author and text character is in
poem.ttf, or in ui.otf where AR PL UKai lacks it (the poem face falls back to it). A
character put into a theme file (a corrected text, a new poem) that the cut leaves out would
be drawn as a box in the browser only. Skipped (77) where fonttools is not installed.

Usage: poem_font_cut.py REPO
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

# Read here, not with make_fonts' own reader, so that a fault in that reader shows.
drawn = {}
for path in sorted((repo / "assets").glob("Data*_1.txt")):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines()[1:], 2):
        for c in line.replace("|", "").replace("\u3000", ""):
            drawn.setdefault(c, f"{path.name}:{number}")
if len(drawn) < 2000:
    sys.exit(f"FAIL: only {len(drawn)} characters in the theme files")

with tempfile.TemporaryDirectory() as tmp:
    cuts = {name: Path(tmp) / name for name in ("poem.ttf", "ui.otf")}
    fonts.make(repo, cuts)
    poem = TTFont(cuts["poem.ttf"]).getBestCmap()
    ui = TTFont(cuts["ui.otf"]).getBestCmap()
missing = sorted(c for c in drawn if ord(c) not in poem and ord(c) not in ui)
if missing:
    sys.exit("FAIL: no glyph in the cut poem face or its fallback for "
             + ", ".join(f"{c} ({drawn[c]})" for c in missing[:20]))
fallback = sorted(c for c in drawn if ord(c) not in poem)
print(f"ok: {len(drawn)} characters of the theme files drawn, "
      f"{len(fallback)} by the fallback ({''.join(fallback)})")
