// Joining the theme files and splitting them into the library tables.
#include <gtest/gtest.h>

#include <map>

#include "poems/poem_library.h"

namespace pt {
namespace {

// Feeds theme files held in memory through LoadTextData and checks the joined strings, the tables
// SplitLibrary cuts from them, and the log. A theme file is a header line of two names parted by a
// bar, then one poem per line: title, U+3000, author, a bar, the text. In the joined strings
// "&921" stands between themes, and SplitLibrary cuts there.
const std::string kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
const std::string kTower = "登鸛雀樓\u3000王之渙|白日依山盡，黃河入海流。欲窮千里目，更上一層樓。";

struct Loaded {
  JoinedLibrary lib;
  std::vector<std::string> log;
};

// Runs the loader over a map in place of real files; a name absent from the map comes back as
// nullopt, which is how a test makes a file missing.
Loaded Load(const std::map<std::string, std::string>& files) {
  Loaded out;
  out.lib = LoadTextData(
      [&](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
      },
      [&](const std::string& line) { out.log.push_back(line); });
  return out;
}

// Only theme 1 varies; themes 2 to 8 get one stock poem each, so that loading runs to its end and
// the tables have 8 entries.
std::map<std::string, std::string> EightThemes(const std::string& first) {
  std::map<std::string, std::string> files;
  files["Data1_1"] = first;
  for (int n = 2; n <= 8; ++n)
    files["Data" + std::to_string(n) + "_1"] = "主題" + std::to_string(n) + "|Theme " + std::to_string(n) + "\n" +
                                                "詩\u3000人|甲乙，丙丁。\n";
  return files;
}

TEST(PoemLibrary, WorkedExampleJoinsAndSplits) {
  Loaded l = Load(EightThemes("五言絕句|Five-character quatrains\n" + kSpring + "\n" + kTower + "\n"));
  // rfind with position 0 can match only at the start, so these are prefix checks that leave the
  // seven stock themes out.
  EXPECT_EQ(l.lib.themeData.rfind("五言絕句&921", 0), 0u);
  EXPECT_EQ(l.lib.themeData_Eng.rfind("Five-character quatrains&921", 0), 0u);
  EXPECT_EQ(l.lib.poemData.rfind("春曉|孟浩然,登鸛雀樓|王之渙&921", 0), 0u);
  EXPECT_EQ(l.lib.poemContentData.rfind("春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。|白日依山盡，黃河入海流。欲窮千里目，更上一層樓。&921", 0), 0u);
  EXPECT_EQ(l.log.front(), "五言絕句|Five-character quatrains");

  LibraryTables t = SplitLibrary(l.lib);
  ASSERT_TRUE(t.themeName && t.themeName_Eng && t.poemName && t.poemContent);
  EXPECT_EQ(t.themeName->size(), 8u);
  EXPECT_EQ(t.poemContent->size(), 8u);
  EXPECT_EQ((*t.poemName)[0], "春曉|孟浩然,登鸛雀樓|王之渙");
  EXPECT_EQ((*t.themeName)[7], "主題8");  // the last theme carries no separator
  std::vector<PoemTitle> titles = PoemTitles((*t.poemName)[0]);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[1].title, "登鸛雀樓");
  EXPECT_EQ(titles[1].author, "王之渙");
}

TEST(PoemLibrary, LineShapesOutsideTheUsualForm) {
  struct Case {
    const char* name;
    std::string file;
    std::string poemName0;
    std::string content0;
    std::string eng0;
  };
  const std::vector<Case> cases = {
      {"blank line between poems keeps the separators", "甲|A\n" + kSpring + "\n\n" + kTower + "\n",
       "春曉|孟浩然,登鸛雀樓|王之渙",
       "春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。|白日依山盡，黃河入海流。欲窮千里目，更上一層樓。", "A"},
      {"CR LF: texts lose the CR, the English name keeps it", "甲|A\r\n" + kSpring + "\r\n",
       "春曉|孟浩然", "春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。", "A\r"},
      {"header only gives empty entries", "甲|A\n", "", "", "A"},
      {"spaces go from titles and texts", "甲 乙|A B\n春 曉\u3000孟浩然|春眠 不覺曉。\n", "春曉|孟浩然", "春眠不覺曉。",
       "A B"},
      {"pieces after a second bar are ignored", "甲|A|x\n春曉\u3000孟浩然|春眠。|extra\n", "春曉|孟浩然", "春眠。", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryTables t = SplitLibrary(Load(EightThemes(c.file)).lib);
    ASSERT_TRUE(t.poemName && t.poemContent && t.themeName_Eng);
    // An odd first file must not shift the other themes: there are 8 entries even when the first
    // is empty.
    ASSERT_EQ(t.poemName->size(), 8u);
    EXPECT_EQ((*t.poemName)[0], c.poemName0);
    EXPECT_EQ((*t.poemContent)[0], c.content0);
    EXPECT_EQ((*t.themeName_Eng)[0], c.eng0);
  }
}

TEST(PoemLibrary, MissingFileOrBadHeaderEndsLoadingAtThatTheme) {
  auto files = EightThemes("甲|A\n" + kSpring + "\n");
  files.erase("Data3_1");
  Loaded missing = Load(files);
  EXPECT_EQ(missing.lib.themeData, "甲&921主題2&921");
  ASSERT_FALSE(missing.log.empty());
  EXPECT_NE(missing.log.back().find("Data3_1"), std::string::npos);
  EXPECT_EQ(SplitLibrary(missing.lib).themeName->size(), 3u);  // two names and the empty tail

  files = EightThemes("甲|A\n" + kSpring + "\n");
  // A header without a bar ends loading before the theme adds anything, so kTower never reaches
  // poemData though its own line is well formed.
  files["Data2_1"] = "no bar in this header\n" + kTower + "\n";
  Loaded bad = Load(files);
  EXPECT_EQ(bad.lib.themeData, "甲&921");
  EXPECT_EQ(bad.lib.poemData, "春曉|孟浩然&921");
  EXPECT_NE(bad.log.back().find("Data2_1"), std::string::npos);

  // With no file at all the tables hold no value, rather than an empty list.
  Loaded none = Load({});
  LibraryTables t = SplitLibrary(none.lib);
  EXPECT_FALSE(t.themeName.has_value());
  EXPECT_FALSE(t.poemContent.has_value());
}

}  // namespace
}  // namespace pt
