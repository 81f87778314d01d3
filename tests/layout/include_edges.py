#!/usr/bin/env python3
"""Checks every #include between folders of src/, server/ and tools/ against the table of
allowed edges in ARCHITECTURE.md ("Include edges"), so that an include running the wrong way
fails a test and the table stays the one place the layers are written down.

A file may include files of its own folder and of the folders its folder's rows name; a row's
first column names one or more folders, its second the folders they may include, its third
why (a reason starting with "temporary" marks an edge being removed). Every edge a row gives
must be used by some include, so the table says what the tree does. An include is resolved
the way the build resolves it: beside the including file first, then under src/. Includes
that resolve to no file of the tree (system and generated headers) are not edges.

Usage: include_edges.py [REPO]   (default: the repository this file is in)
"""
import os
import re
import sys

CHECKED = ("src", "server", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
HEADING = "## Include edges"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
FOLDER = re.compile(r"`([^`]+)`")


class TableError(Exception):
    pass


def parse_table(markdown):
    """Returns {(from, to): temporary} from the table under HEADING."""
    lines = markdown.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == HEADING)
    except StopIteration:
        raise TableError(f'ARCHITECTURE.md: no "{HEADING}" section') from None
    edges = {}
    rows = 0
    ended = False  # a Markdown table ends at its first line that is not a row
    for number, line in enumerate(lines[start + 1:], start + 2):
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            ended = ended or rows > 0
            continue
        if ended:
            raise TableError(f"ARCHITECTURE.md:{number}: a row after the end of the table (no blank line or text "
                             f"between rows): {line.strip()}")
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or set(cells[0]) <= set("-: ") or cells[0].lower() == "folder":
            continue
        sources, targets = FOLDER.findall(cells[0]), FOLDER.findall(cells[1])
        if not sources or not targets:
            raise TableError(f"ARCHITECTURE.md:{number}: a row names its folders in backticks: {line.strip()}")
        temporary = cells[2].lstrip("*_ ").lower().startswith("temporary")
        for s in sources:
            for t in targets:
                edges[(s.rstrip("/"), t.rstrip("/"))] = temporary
        rows += 1
    if not rows:
        raise TableError(f'ARCHITECTURE.md: the "{HEADING}" section has no rows')
    return edges


def resolve(repo, including_dir, name):
    """The tree-relative path an include names, or None when it is not a file of the tree."""
    for base in (including_dir, "src"):
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(repo, candidate)):
            return candidate
    return None


def scan(repo):
    """Yields (file, line number, include text, folder included) for each include between folders."""
    for top in CHECKED:
        for folder, dirs, files in os.walk(os.path.join(repo, top)):
            dirs.sort()
            here = os.path.relpath(folder, repo)
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(here, name)
                with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        # An angle include is a project file only when it lies under src/.
                        target = resolve(repo, "src" if m.group(1) == "<" else here, m.group(2))
                        if target and os.path.dirname(target) != here:
                            yield path, number, line[m.start(1):m.end()], os.path.dirname(target)


def check(repo):
    """Returns (errors, notes) as lines of text."""
    with open(os.path.join(repo, "ARCHITECTURE.md"), encoding="utf-8") as f:
        try:
            edges = parse_table(f.read())
        except TableError as e:
            return [str(e)], []
    errors, notes = [], []
    for (s, t) in sorted(edges):
        for folder in (s, t):
            if not os.path.isdir(os.path.join(repo, folder)):
                errors.append(f"ARCHITECTURE.md: the include table names {folder}, which is not a folder of the tree")
    used = set()
    for path, number, include, target in scan(repo):
        edge = (os.path.dirname(path), target)
        if edge in edges:
            used.add(edge)
        else:
            errors.append(f"{path}:{number}: #include {include} reaches {target}, but ARCHITECTURE.md's include "
                          f"table has no edge {edge[0]} -> {edge[1]}")
    # An edge nothing uses would let a wrong-way include back in unseen.
    for edge, temporary in sorted(edges.items()):
        if edge not in used:
            errors.append(f"ARCHITECTURE.md: no include uses the edge {edge[0]} -> {edge[1]} any more; take it out of "
                          "the include table")
        elif temporary:
            notes.append(f"note: temporary edge still in use: {edge[0]} -> {edge[1]}")
    return errors, notes


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    errors, notes = check(os.path.abspath(repo))
    for line in notes:
        print(line)
    for line in errors:
        print(line, file=sys.stderr)
    if errors:
        print(f"FAIL: {len(errors)} problem(s) with the includes between folders", file=sys.stderr)
        return 1
    print("ok: every include between folders is an edge of ARCHITECTURE.md's include table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
