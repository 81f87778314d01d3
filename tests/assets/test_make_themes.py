#!/usr/bin/python3
"""tools/assets/make_themes.py's table of text fixes: a fix changes only the one place it
names, an entry that matches nothing or more than one place stops the generator, and the
shipped theme files hold every fix of the table (they were made from it).

Usage: test_make_themes.py REPO
"""
import glob
import importlib.util
import os
import sys
import unittest

REPO = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
found = importlib.util.spec_from_file_location("make_themes", os.path.join(REPO, "tools", "assets", "make_themes.py"))
themes = importlib.util.module_from_spec(found)
found.loader.exec_module(themes)


def poem(title, text):
    return themes.Poem(title, "李白", "唐", "", text, "tang")


class TextFixes(unittest.TestCase):
    def setUp(self):
        self.poems = [poem("甲", "明月鬆間照，清泉石上流。"), poem("乙", "鬆下問童子，言師採藥去。")]

    def test_a_fix_changes_only_the_place_it_names(self):
        themes.apply_text_fixes(self.poems, [("明月鬆間", "明月松間")])
        self.assertEqual([p.text for p in self.poems], ["明月松間照，清泉石上流。", "鬆下問童子，言師採藥去。"])
        self.assertEqual([p.title for p in self.poems], ["甲", "乙"])

    def test_an_entry_in_no_place_or_in_several_stops_the_run(self):
        cases = [
            ("not in any text", ("明月鬆前", "明月松前"), "matches nothing"),
            ("in two poems", ("鬆", "松"), "matches 2 places"),
            ("twice in one poem", ("石", "磧"), "matches 2 places"),
            ("not the same length", ("鬆間", "松之間"), "not a change of characters in place"),
            ("no change", ("鬆間", "鬆間"), "not a change of characters in place"),
        ]
        self.poems[0].text = "明月鬆間照，清泉石上石。"
        for name, fix, message in cases:
            with self.subTest(name):
                before = [p.text for p in self.poems]
                with self.assertRaises(SystemExit) as stop:
                    themes.apply_text_fixes(self.poems, [fix])
                self.assertIn(message, str(stop.exception.code))
                self.assertEqual([p.text for p in self.poems], before)

    def test_a_stale_entry_after_good_ones_still_stops_the_run(self):
        with self.assertRaises(SystemExit) as stop:
            themes.apply_text_fixes(self.poems, [("明月鬆間", "明月松間"), ("明月鬆間", "明月松間")])
        self.assertIn("明月鬆間 -> 明月松間 matches nothing", str(stop.exception.code))


class ShippedThemeFiles(unittest.TestCase):
    def test_every_fix_of_the_table_is_in_the_texts(self):
        texts = []
        for path in sorted(glob.glob(os.path.join(REPO, "assets", "Data*_1.txt"))):
            with open(path, encoding="utf-8") as f:
                texts += [line.split("|", 1)[1] for line in f.read().splitlines()[1:]]
        self.assertEqual(len(texts), 286)
        library = "\n".join(texts)
        for wrong, right in themes.TEXT_FIXES:
            with self.subTest(wrong):
                self.assertNotIn(wrong, library, "run tools/assets/make_themes.py")
                self.assertIn(right, library)


if __name__ == "__main__":
    unittest.main()
