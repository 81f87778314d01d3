// The shipped theme files, read with the game's own loader and cut with the game's own
// cutting: every poem must play.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "poems/poem_library.h"
#include "poems/poem_text.h"
#include "text/utf.h"

namespace {

// Gives the bytes of one shipped file under PT_ASSETS_DIR, or nothing when it cannot be opened.
// The suite hands this reader to the game's loader once, splits the joined result into tables, and
// most tests then only read those tables. The byte test calls the reader directly, so it sees the
// files before the loader has worked on them. The helpers in between restate the cutting rules on
// their own, so that the game's cutting is checked against a second count.
std::optional<std::string> ReadAsset(const std::string& name) {
  std::ifstream in(std::string(PT_ASSETS_DIR) + "/" + name + ".txt", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShippedThemes : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, which is why the tables are static. No test may
  // change them, or the next ones would see the change.
  static void SetUpTestSuite() {
    std::vector<std::string> log;
    joined_ = pt::LoadTextData(ReadAsset, [&log](const std::string& line) { log.push_back(line); });
    tables_ = pt::SplitLibrary(joined_);
  }
  static inline pt::JoinedLibrary joined_;
  static inline pt::LibraryTables tables_;
};

// Steps over one closing quote at most: "庚。」" passes by its "。", while a text ending in "。」』" does
// not. Empty text gives false.
bool EndsWithClauseMark(const std::u16string& t) {
  size_t n = t.size();
  if (n > 0 && (t[n - 1] == u'」' || t[n - 1] == u'』')) --n;
  return n > 0 && std::u16string_view(u"，；。！？").find(t[n - 1]) != std::u16string_view::npos;
}

// The number of cuts the game makes in a text. CutParts drops empty pieces before the last,
// so a text without empty parts gives exactly cuts + 1 pieces.
size_t Cuts(const std::u16string& text) {
  // A text with a closing quote is counted by the bars in its marked form, any other by its clause
  // marks. "春眠不覺曉，處處聞啼鳥。" has two marks, hence two cuts and three pieces, the last one empty.
  if (text.find(u'」') != std::u16string::npos) {
    const std::u16string marked = pt::MarkClauses(text);
    return std::count(marked.begin(), marked.end(), u'|');
  }
  return std::count_if(text.begin(), text.end(), [](char16_t c) {
    return std::u16string_view(u"，,；！？。").find(c) != std::u16string_view::npos;
  });
}

TEST(ShippedThemeFileBytes, Utf8WithoutBomOrCrEndingInOneLineFeed) {
  for (int a = 0; a < pt::kThemeCount; ++a) {
    const std::string name = pt::ThemeResourceName(a);
    SCOPED_TRACE(name);
    const std::optional<std::string> bytes = ReadAsset(name);
    ASSERT_TRUE(bytes.has_value());
    // Has to stop the test here, since the check of the last two bytes below indexes size() - 2.
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_FALSE(bytes->starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes->find('\r'), std::string::npos);
    EXPECT_TRUE(pt::IsValidUtf8(*bytes));
    EXPECT_EQ(bytes->back(), '\n');
    EXPECT_NE((*bytes)[bytes->size() - 2], '\n');
  }
}

TEST_F(ShippedThemes, EightThemesInOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"五言絕句", "Five-character quatrains"},
      {"七言絕句", "Seven-character quatrains"},
      {"五言律詩", "Five-character regulated verse"},
      {"七言律詩", "Seven-character regulated verse"},
      {"五言古詩", "Five-character ancient-style verse"},
      {"七言古詩", "Seven-character ancient-style verse"},
      {"樂府", "Yuefu ballads"},
      {"宋詩", "Song dynasty poems"},
  };
  // These checks and the size checks after them end the test early, because the loop dereferences
  // the tables and indexes them by the expected count.
  ASSERT_TRUE(tables_.themeName && tables_.themeName_Eng && tables_.poemName && tables_.poemContent);
  ASSERT_EQ(tables_.themeName->size(), expected.size());
  ASSERT_EQ(tables_.themeName_Eng->size(), expected.size());
  ASSERT_EQ(tables_.poemName->size(), expected.size());
  ASSERT_EQ(tables_.poemContent->size(), expected.size());
  for (size_t t = 0; t < expected.size(); ++t) {
    EXPECT_EQ((*tables_.themeName)[t], expected[t].first);
    EXPECT_EQ((*tables_.themeName_Eng)[t], expected[t].second);
  }
}

TEST_F(ShippedThemes, EveryThemeHoldsTwelveToFortyPoemsWithTitleAndAuthor) {
  ASSERT_TRUE(tables_.poemName && tables_.poemContent);
  for (size_t t = 0; t < tables_.poemName->size(); ++t) {
    SCOPED_TRACE("theme " + std::to_string(t));
    // Titles are parted by commas, with a bar between title and author, while texts are parted by
    // bars. A stray comma in a title or bar in a text would therefore make the two counts differ.
    const std::vector<std::string> items = pt::Split((*tables_.poemName)[t], ",");
    const std::vector<std::string> texts = pt::Split((*tables_.poemContent)[t], "|");
    EXPECT_EQ(items.size(), texts.size());
    EXPECT_GE(items.size(), 12u);
    EXPECT_LE(items.size(), 40u);
    for (const std::string& item : items) {
      const std::vector<std::string> pieces = pt::Split(item, "|");
      ASSERT_EQ(pieces.size(), 2u) << item;
      EXPECT_FALSE(pieces[0].empty()) << item;
      EXPECT_FALSE(pieces[1].empty()) << item;
    }
  }
}

TEST_F(ShippedThemes, EveryPoemPlays) {
  ASSERT_TRUE(tables_.poemName && tables_.poemContent);
  for (size_t t = 0; t < tables_.poemContent->size(); ++t) {
    const std::vector<pt::PoemTitle> titles = pt::PoemTitles((*tables_.poemName)[t]);
    const std::vector<std::string> texts = pt::Split((*tables_.poemContent)[t], "|");
    for (size_t p = 0; p < texts.size(); ++p) {
      SCOPED_TRACE("theme " + std::to_string(t) + " poem " + std::to_string(p) + " " +
                   (p < titles.size() ? titles[p].title : std::string("?")));
      const std::u16string text = pt::ToU16(texts[p]);
      EXPECT_TRUE(EndsWithClauseMark(text));

      const std::vector<std::u16string> parts = pt::CutParts(text);
      // With two marks side by side, as in "甲，，乙。", there are three cuts but the empty part is
      // dropped. That leaves three pieces where four are asked for.
      EXPECT_EQ(parts.size(), Cuts(text) + 1) << "an empty part was cut";
      ASSERT_GE(parts.size(), 2u);
      EXPECT_TRUE(parts.back().empty()) << "text after the last clause mark is never played";
      // The last piece is what follows the final mark. It is not played, so 24 played parts mean
      // 25 pieces.
      const size_t played = parts.size() - 1;
      EXPECT_LE(played, 24u);
      for (size_t j = 0; j < played; ++j) {
        const std::u16string& part = parts[j];
        // The decoy pool draws from positions 0 .. L-2 and keeps what is not punctuation.
        const bool decoy =
            part.size() >= 2 && std::any_of(part.begin(), part.end() - 1,
                                            [](char16_t c) { return !pt::IsPunctuation(c); });
        // A part of one character fails, having no position before its last. In a part of five
        // characters the first four are looked at, and one that is not punctuation is enough.
        EXPECT_TRUE(decoy) << "part " << j << ": " << pt::ToU8(part);
      }

      // The preview pairs the clauses; with a final clause mark it shows the whole poem.
      std::u16string shown;
      // The joined lines must give back the text exactly, marks and quotes included, so a preview
      // that loses or doubles a character fails.
      for (const std::u16string& line : pt::PreviewLines(text)) shown += line;
      EXPECT_EQ(pt::ToU8(shown), texts[p]);
    }
  }
}

TEST_F(ShippedThemes, TitlesAreUniqueAcrossTheLibrary) {
  // The leaderboard is kept by title, so two poems with one title would share it.
  ASSERT_TRUE(tables_.poemName);
  std::map<std::string, size_t> seen;
  for (size_t t = 0; t < tables_.poemName->size(); ++t) {
    for (const pt::PoemTitle& title : pt::PoemTitles((*tables_.poemName)[t])) {
      // An insert that finds the title taken leaves the old entry in place, so the message can
      // name the theme that had it first. The author plays no part: one title by two poets fails
      // too.
      auto [it, fresh] = seen.emplace(title.title, t);
      EXPECT_TRUE(fresh) << title.title << " in themes " << it->second << " and " << t;
    }
  }
}

}  // namespace
