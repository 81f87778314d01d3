#!/usr/bin/env python3
"""Lays out the browser build's site: the page files, the linked game and its data, the
files fetched after the first frame with late.json, their list (written by stage.py), a
service worker stamped with the build's version and file lists, and a gzip and a brotli
copy of each file that compresses (served when the browser accepts them).

Every file but the page itself, the worker, the manifest and the icons is named with a
hash of its content ("poem-tiles.0123456789abcdef.wasm"), and the files that name it
(late.json, index.html) are rewritten to match: a deploy changes the names of the files
whose content changed, and browsers and the worker keep every other file they have (our
server sends hashed names as immutable). The loader keeps asking for the code and the
packed files by their plain names, which the page maps to the hashed ones (index.html
gives them), so new code alone does not make a new loader. The same input lays out the same bytes: the
loader's package id, random in each link, is replaced by a hash of the packed data.

build.json beside them lists every file with its size and compressed sizes, and the hashed
name of each file, for the benchmark and the tests.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

GAME_FILES = ("poem-tiles.js", "poem-tiles.wasm", "poem-tiles.data")
COMPRESSIBLE = {".js", ".wasm", ".data", ".html", ".webmanifest", ".json", ".otf", ".ttf", ".css", ".svg", ".tsv"}
# Cached by the service worker when it installs, so the game starts offline; so are the
# files the page fetches after the first frame (late.json, from stage.py) but those it
# marks to keep only once fetched.
PRECACHE_EXCLUDE = {"build.json"}
# The line of web/sw.js that holds the build's version and file lists.
SITE_LINE = re.compile(r"^const SITE = .*;$", re.M)


PACKAGE_UUID = re.compile(rb'"package_uuid":\s*"[^"]*"')
HASH_DIGITS = 16


def hashed_name(rel, data):
    """fonts/poem.ttf as fonts/poem.0123456789abcdef.ttf, the digits from the content."""
    path = Path(rel)
    digest = hashlib.sha256(data).hexdigest()[:HASH_DIGITS]
    return str(path.with_name(f"{path.stem}.{digest}{path.suffix}"))


def replace_exactly(text, old, new, where, at_least=1):
    n = text.count(old)
    if n < at_least:
        sys.exit(f"make_site: {where} names {old} {n} times, not at least {at_least}")
    return text.replace(old, new)


def compressed_copies(path):
    """Writes PATH.gz and PATH.br where they save something; returns their sizes (or the file's)."""
    data = path.read_bytes()
    sizes = {}
    packed = gzip.compress(data, compresslevel=9, mtime=0)
    sizes["gzip"] = len(data)
    if len(packed) < len(data) * 0.95:
        path.with_name(path.name + ".gz").write_bytes(packed)
        sizes["gzip"] = len(packed)
    br = path.with_name(path.name + ".br")
    subprocess.run(["brotli", "-q", "11", "-f", "-n", "-o", str(br), str(path)], check=True)
    br.chmod(0o644)
    sizes["brotli"] = br.stat().st_size
    if sizes["brotli"] >= len(data) * 0.95:
        br.unlink()
        sizes["brotli"] = len(data)
    return sizes


# File times from 2001 on, one second apart per step of a content hash.
TIME_BASE = 1_000_000_000
TIME_STEPS = 1 << 30


def content_times(out):
    """Gives each file of the site a time made from its bytes: servers that tag a file by its
    size and time (ours, nginx's default) then keep a file's tag across builds that wrote it
    again unchanged, and a deploy re-downloads only what changed."""
    for p in out.rglob("*"):
        if p.is_file():
            digest = hashlib.sha256(p.read_bytes()).digest()
            t = TIME_BASE + int.from_bytes(digest[:8], "big") % TIME_STEPS
            os.utime(p, (t, t))


def stable_loader(path, data_file):
    """The loader names its packed data by a random id; the data's hash stands in for it."""
    text = path.read_bytes()
    digest = hashlib.sha256(data_file.read_bytes()).hexdigest()
    fixed, n = PACKAGE_UUID.subn(b'"package_uuid":"sha256-' + digest.encode() + b'"', text)
    if n:
        path.write_bytes(fixed)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--page", required=True, type=Path, help="the page's folder in the repository (web/)")
    ap.add_argument("--build", required=True, type=Path, help="where poem-tiles.js and the rest were linked")
    ap.add_argument("--stage", required=True, type=Path, help="what scripts/web/stage.py laid out")
    ap.add_argument("--out", required=True, type=Path)
    args = ap.parse_args()

    out = args.out
    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(args.page, out)
    for name in GAME_FILES:
        shutil.copy2(args.build / name, out / name)
    stable_loader(out / "poem-tiles.js", out / "poem-tiles.data")
    manifest = json.loads((args.stage / "late" / "late.json").read_text(encoding="utf-8"))
    late = [entry["file"] for entry in manifest["files"]]
    cached_when_fetched = {entry["file"] for entry in manifest["files"] if entry["cache"] == "fetched"}
    for name in late + ["late.json"]:
        (out / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(args.stage / "late" / name, out / name)
    if (args.stage / "cards").is_dir():
        shutil.copytree(args.stage / "cards", out / "cards")

    # Content-hashed names, each file before those that name it.
    names = {}
    def rename(rel):
        data = (out / rel).read_bytes()
        names[rel] = hashed_name(rel, data)
        os.replace(out / rel, out / names[rel])
    cards = manifest.get("cards") or {"files": [], "placeholder": None}
    leaves = ["poem-tiles.wasm", "poem-tiles.data", "page.css", *late, *(c["file"] for c in cards["files"])]
    if cards.get("placeholder"):
        leaves.append(cards["placeholder"])
    for rel in leaves:
        rename(rel)
    for entry in manifest["files"]:
        entry["file"] = names[entry["file"]]
    for card in cards["files"]:
        card["file"] = names[card["file"]]
    if cards.get("placeholder"):
        cards["placeholder"] = names[cards["placeholder"]]
    (out / "late.json").write_text(json.dumps(manifest, indent=1) + "\n", encoding="utf-8")
    rename("late.json")
    loader = (out / "poem-tiles.js").read_text(encoding="utf-8")
    for name in ("poem-tiles.wasm", "poem-tiles.data"):
        if f'"{name}"' not in loader:
            sys.exit(f"make_site: the loader does not ask for {name}, the name the page maps to {names[name]}")
    rename("poem-tiles.js")
    rename("page.js")

    template = (out / "sw.js").read_text(encoding="utf-8")
    files = sorted(str(p.relative_to(out)) for p in out.rglob("*") if p.is_file())
    late_names = {names[f] for f in cached_when_fetched}
    precache = [f for f in files if f not in PRECACHE_EXCLUDE and f not in late_names and f != "sw.js"]
    digest = hashlib.sha256()
    for f in files:
        if f not in ("sw.js", "index.html"):
            digest.update(f.encode() + b"\0" + (out / f).read_bytes())
    build = digest.hexdigest()[:16]
    page = (out / "index.html").read_text(encoding="utf-8")
    page = replace_exactly(page, '<script src="page.js">',
                           f'<script src="{names["page.js"]}" data-late="{names["late.json"]}" '
                           f'data-code="{names["poem-tiles.wasm"]}" data-pack="{names["poem-tiles.data"]}" data-build="{build}">',
                           "web/index.html")
    page = replace_exactly(page, '"page.css"', f'"{names["page.css"]}"', "web/index.html")
    page = replace_exactly(page, '"poem-tiles.js"', f'"{names["poem-tiles.js"]}"', "web/index.html")
    (out / "index.html").write_text(page, encoding="utf-8")
    site = {"build": build, "precache": ["./"] + precache, "late": sorted(late_names)}
    sw, stamped = SITE_LINE.subn(lambda _: "const SITE = " + json.dumps(site) + ";", template)
    if stamped != 1:
        sys.exit("make_site: web/sw.js wants exactly one line 'const SITE = ...;' to stamp")
    (out / "sw.js").write_text(sw, encoding="utf-8")
    (out / "build.txt").write_text(build + "\n", encoding="utf-8")

    listing = {}
    for p in sorted(out.rglob("*")):
        if p.is_file() and p.suffix not in (".gz", ".br"):
            size = p.stat().st_size
            packed = compressed_copies(p) if p.suffix in COMPRESSIBLE else {"gzip": size, "brotli": size}
            listing[str(p.relative_to(out))] = {"bytes": size, **packed}
    (out / "build.json").write_text(json.dumps({"build": build, "late": [names[f] for f in late], "names": names,
                                                "files": listing}, indent=1),
                                    encoding="utf-8")
    content_times(out)
    print(f"site: build {build}, {len(listing)} files in {out}")


if __name__ == "__main__":
    main()
