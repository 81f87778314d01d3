#!/usr/bin/env python3
"""The include-edge checker on small trees written to a temporary folder: what it resolves,
what it lets through and what it reports, and how."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_edges  # noqa: E402

TABLE = """# Architecture

## Include edges

| Folder | May include | Why |
|---|---|---|
| `src/game`, `src/menu` | `src/platform` | the engine |
| `src/platform/sdl` | `src/platform` | a back end |
| `server` | `src/core` | the loader |
| `src/menu` | `src/game` | temporary: on its way out |

## Next section

| `src/platform` | `src/game` | a table of another section is not read |
"""

# The fixture tree: path -> contents. Every include in it is allowed by TABLE.
TREE = {
    "src/platform/engine.h": "#pragma once\n#include <vector>\n",
    "src/platform/ui.h": '#include "platform/engine.h"\n',
    "src/platform/sdl/video.cpp": '#include "platform/engine.h"\n#include "video.h"\n#include <SDL.h>\n',
    "src/platform/sdl/video.h": "#pragma once\n",
    "src/core/library.h": "#pragma once\n",
    "src/game/game.h": '#include "platform/ui.h"\n#include "game/parts.h"\n',
    "src/game/parts.h": "#pragma once\n",
    "src/menu/menu.cpp": '#include "game/game.h"\n  #  include "platform/engine.h"\n#include "generated/version.h"\n',
    "server/service.cpp": '#include "service.h"\n#include "core/library.h"\n',
    "server/service.h": "#pragma once\n",
    "tools/README.md": '#include "core/library.h"\n',
}


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


class IncludeEdges(unittest.TestCase):
    def run_on(self, extra=None, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            write(root, {"ARCHITECTURE.md": table, **TREE, **(extra or {})})
            return include_edges.check(root)

    def test_a_tree_inside_the_table_passes_and_names_its_temporary_edges(self):
        errors, notes = self.run_on()
        self.assertEqual(errors, [])
        self.assertIn("note: temporary edge still in use: src/menu -> src/game", notes)

    def test_wrong_way_includes_name_the_file_the_include_and_the_missing_edge(self):
        cases = [
            # (file, contents, expected message)
            ("src/platform/render.cpp", '#include "game/game.h"\n',
             'src/platform/render.cpp:1: #include "game/game.h" reaches src/game, but ARCHITECTURE.md\'s include '
             "table has no edge src/platform -> src/game"),
            # a back end's row does not let it reach a sibling back end
            ("src/platform/sdl/text.cpp", '\n#include "platform/web/proxy.h"\n',
             'src/platform/sdl/text.cpp:2: #include "platform/web/proxy.h" reaches src/platform/web, but '
             "ARCHITECTURE.md's include table has no edge src/platform/sdl -> src/platform/web"),
            # a relative path is resolved like the compiler resolves it
            ("src/core/settings.cpp", '#include "../menu/menu.h"\n',
             'src/core/settings.cpp:1: #include "../menu/menu.h" reaches src/menu, but ARCHITECTURE.md\'s include '
             "table has no edge src/core -> src/menu"),
            # an angle include of a project header is an edge too
            ("src/core/audio.cpp", "#include <game/parts.h>\n",
             "src/core/audio.cpp:1: #include <game/parts.h> reaches src/game, but ARCHITECTURE.md's include "
             "table has no edge src/core -> src/game"),
            # rows are one way: game -> menu is not menu -> game
            ("src/game/rating.cpp", '#include "menu/menu.h"\n',
             'src/game/rating.cpp:1: #include "menu/menu.h" reaches src/menu, but ARCHITECTURE.md\'s include '
             "table has no edge src/game -> src/menu"),
            # tools/ is checked like src/ and server/
            ("tools/themes/check.cpp", '#include "core/library.h"\n',
             'tools/themes/check.cpp:1: #include "core/library.h" reaches src/core, but ARCHITECTURE.md\'s include '
             "table has no edge tools/themes -> src/core"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                errors, _ = self.run_on({path: text, "src/platform/web/proxy.h": "", "src/menu/menu.h": ""})
                self.assertEqual(errors, [message])

    def test_a_row_of_another_section_allows_nothing(self):
        errors, _ = self.run_on({"src/platform/render.cpp": '#include "game/parts.h"\n'})
        self.assertEqual(len(errors), 1)
        self.assertIn("no edge src/platform -> src/game", errors[0])

    def test_an_edge_no_include_uses_any_more_fails(self):
        cases = [
            # (what changes, files replaced, the edge left unused)
            ("a temporary edge whose fix has landed", {"src/menu/menu.cpp": '#include "platform/engine.h"\n'},
             "src/menu -> src/game"),
            # one folder of a row with several stops using it
            ("one of a row's folders", {"src/menu/menu.cpp": '#include "game/game.h"\n'},
             "src/menu -> src/platform"),
        ]
        for name, files, edge in cases:
            with self.subTest(name):
                errors, _ = self.run_on(files)
                self.assertEqual(errors, [f"ARCHITECTURE.md: no include uses the edge {edge} any more; take it out of "
                                          "the include table"])

    def test_table_faults_fail_with_where_they_are(self):
        cases = [
            ("no section", "# Architecture\n", 'ARCHITECTURE.md: no "## Include edges" section'),
            ("no rows", "## Include edges\n\nText only.\n", 'ARCHITECTURE.md: the "## Include edges" section has no rows'),
            ("folders not in backticks", "## Include edges\n\n| Folder | May include | Why |\n|---|---|---|\n"
             "| src/game | `src/platform` | why |\n",
             "ARCHITECTURE.md:5: a row names its folders in backticks: | src/game | `src/platform` | why |"),
            ("a row cut off from the table", TABLE.replace("| `server` |", "\n| `server` |"),
             "ARCHITECTURE.md:10: a row after the end of the table (no blank line or text between rows): "
             "| `server` | `src/core` | the loader |"),
            ("a folder that is not there", TABLE.replace("| `server` | `src/core` |", "| `server` | `src/cor` |"),
             "ARCHITECTURE.md: the include table names src/cor, which is not a folder of the tree"),
        ]
        for name, table, message in cases:
            with self.subTest(name):
                errors, _ = self.run_on(table=table)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
