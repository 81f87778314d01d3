// poem-tiles-themes on small theme directories written to a temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/utf.h"
#include "themes_check.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kQuatrain = "春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";

// A theme that passes: header and twelve poems, titles unique across the library.
std::string GoodTheme(int a, int poems = 12) {
  // Titles are numbered a * 100 + p, so theme 1 has 題100 to 題111. They stay unique across themes
  // as long as a theme has no more than 100 poems.
  std::string s = "主題" + std::to_string(a) + "|Theme " + std::to_string(a) + "\n";
  for (int p = 0; p < poems; ++p) {
    s += "題" + std::to_string(a * 100 + p) + "\xE3\x80\x80作者|" + kQuatrain + "\n";
  }
  return s;
}

// Replaces line n (1-based, without its line feed) of a file's text.
std::string WithLine(std::string text, int n, const std::string& line) {
  // The final line feed leaves an empty last piece, so joining the pieces puts it back. A good
  // theme of 13 lines gives 14 pieces. A line number out of range throws at the access below.
  std::vector<std::string> lines = pt::Split(text, "\n");
  lines.at(n - 1) = line;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Adds no line feed, since the line it replaces is handed over without one. The three bytes are
// the ideographic space that parts title from author.
std::string Poem(const std::string& title, const std::string& text) {
  return title + "\xE3\x80\x80作者|" + text;
}

// A line feed at the end adds no empty line, and empty output gives no lines at all, so the size
// equals the number of problems printed.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ThemesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("pt-themes-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int a = 0; a < 8; ++a) Write(a, GoodTheme(a));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Themes count from 0 and file names from 1: Path(7) is Data8_1.txt.
  std::string Path(int a) const { return (dir_ / ("Data" + std::to_string(a + 1) + "_1.txt")).string(); }
  void Write(int a, const std::string& bytes) const {
    // Opening truncates, so the file is replaced whole, and the temporary stream closes it before
    // the tool reads.
    std::ofstream(Path(a), std::ios::binary) << bytes;
  }

  struct Result {
    int status;
    std::string out, err;
  };
  Result Tool(const std::vector<std::string>& args) const {
    std::ostringstream out, err;
    int status = pt::themes::RunThemesTool(args, out, err);
    return {status, out.str(), err.str()};
  }

  fs::path dir_;
};

TEST_F(ThemesTool, GoodLibraryChecksClean) {
  Result r = Tool({"check", dir_.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

struct Expected {
  int file;  // theme index
  int line;
  std::string what;  // a piece of the message
};

struct CheckCase {
  const char* name;
  std::string data1;  // the new content of Data1_1.txt
  std::vector<Expected> expected;
};

TEST_F(ThemesTool, CheckReportsEachProblemAtItsLine) {
  const std::string good = GoodTheme(0);
  const std::vector<CheckCase> cases = {
      {"missing final line feed", good.substr(0, good.size() - 1),
       {{0, 13, "no line feed at the end of the file"}}},
      {"two final line feeds", good + "\n", {{0, 14, "blank line at the end of the file"}}},
      {"byte order mark", "\xEF\xBB\xBF" + good, {{0, 1, "byte order mark"}}},
      {"carriage return", WithLine(good, 4, Poem("題2", kQuatrain) + "\r"),
       {{0, 4, "carriage return"}}},
      {"malformed UTF-8", WithLine(good, 3, Poem("題1", "春眠\xFF\xFE覺曉，處處聞啼鳥。")),
       {{0, 3, "malformed UTF-8"}}},
      {"header without bar", WithLine(good, 1, "主題0 Theme 0"), {{0, 1, "header without \"|\""}}},
      {"no final clause mark",
       WithLine(good, 2, Poem("題0", "春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少")),
       {{0, 2, "does not end with a clause mark"}}},
      {"closing quote after the final mark is fine",
       WithLine(good, 2, Poem("題0", "甲曰：「乙丙丁，戊己庚。」")), {}},
      {"empty part", WithLine(good, 5, Poem("題3", "春眠不覺曉，，處處聞啼鳥。")),
       {{0, 5, "empty part 2"}}},
      {"part without decoy", WithLine(good, 2, Poem("題0", "春，處處聞啼鳥。")),
       {{0, 2, "part 1 \"春\" gives the decoy pool nothing"}}},
      {"twenty-five parts",
       [&] {
         // 24 parts from the loop and the "甲乙。" added after it make 25, one more than the 24 a
         // poem may have.
         std::string t;
         for (int i = 0; i < 24; ++i) t += "甲乙，";
         return WithLine(good, 2, Poem("題0", t + "甲乙。"));
       }(),
       {{0, 2, "25 parts"}}},
      {"title without author", WithLine(good, 2, "題0作者|" + std::string(kQuatrain)),
       {{0, 2, "title without an author"}}},
      {"ASCII comma in the text", WithLine(good, 2, Poem("題0", "春眠不覺曉,處處聞啼鳥。")),
       {{0, 2, "ASCII \",\""}}},
      // A comma in a title splits it into two entries of the game's title list.
      {"comma in a title", WithLine(good, 2, Poem("題0,甲", kQuatrain)),
       {{0, 2, "title \"題0,甲\" holds \",\""}, {0, 1, "the game reads 13 titles and 12 texts"}}},
      {"eleven poems", GoodTheme(0, 11), {{0, 1, "11 poems; a theme holds 12 to 40"}}},
      {"title used in another theme", WithLine(good, 3, Poem("題100", kQuatrain)),
       {{1, 2, "title \"題100\" is already used at "}}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only theme 0 is rewritten, and in full each time, so nothing of one case is left for the
    // next.
    Write(0, c.data1);
    Result r = Tool({"check", dir_.string()});
    EXPECT_EQ(r.status, c.expected.empty() ? 0 : 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // The exact count catches extra reports as well as lost ones, and stops the test before the
    // loop could index past the expected entries.
    ASSERT_EQ(lines.size(), c.expected.size()) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Expected& e = c.expected[i];
      const std::string prefix = Path(e.file) + ":" + std::to_string(e.line) + ": ";
      EXPECT_TRUE(lines[i].starts_with(prefix)) << lines[i] << "\nexpected prefix " << prefix;
      EXPECT_NE(lines[i].find(e.what), std::string::npos) << lines[i];
    }
  }
}

TEST_F(ThemesTool, BadInputExitsWithTwo) {
  // Two files are spoiled at once. The check case below looks for the message on Data3_1.txt, and
  // the missing Data8_1.txt is tested at the end, once theme 2 is whole again.
  fs::remove(Path(7));
  fs::remove(Path(2));
  fs::create_directory(Path(2));  // a directory where a theme file should be
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"check", (dir_ / "absent").string()}, "absent: no such directory"},
      {{"dump", (dir_ / "absent").string()}, "absent: no such directory"},
      {{"check", Path(0)}, "not a directory"},
      {{"check", dir_.string()}, "Data3_1.txt: not a regular file"},
      {{"verify", dir_.string()}, "unknown command \"verify\""},
      {{"check"}, "takes exactly one directory"},
      {{}, "no command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result r = Tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The directory has to go first, because a file cannot be opened for writing under its name.
  fs::remove(Path(2));
  Write(2, GoodTheme(2));
  Result missing = Tool({"dump", dir_.string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("Data8_1.txt"), std::string::npos) << missing.err;
}

TEST_F(ThemesTool, HelpPrintsUsage) {
  Result r = Tool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("poem-tiles-themes check DIR"), std::string::npos);
  EXPECT_NE(r.out.find("poem-tiles-themes dump DIR"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(ThemesTool, DumpEscapesJsonAndShowsWhatTheGamePlays) {
  // A title with a quote, a backslash and a control character; a text with quotes and a
  // carriage return, which the game's loader removes.
  std::string theme = WithLine(GoodTheme(0), 2,
                               "題\"0\\\x01\xE3\x80\x80作者|甲曰：「乙丙丁，戊己庚。」辛壬癸。\r");
  // A part of nothing but punctuation is cut but not played.
  theme = WithLine(theme, 3, Poem("題1", "甲乙丙，「！」丁戊己。"));
  Write(0, theme);
  Result r = Tool({"dump", dir_.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // After JSON escaping the quote has a backslash before it, the backslash is doubled and the
  // control character is written as a four-digit escape.
  EXPECT_NE(r.out.find("\"poemName\": [\"題\\\"0\\\\\\u0001|作者,題1|作者,"), std::string::npos)
      << r.out.substr(0, 600);
  // The closing quote stays with the part before it, so "戊己庚。」" is one part. The preview pairs the
  // first two parts, and the third stands on a line alone.
  EXPECT_NE(r.out.find("{\"theme\": 0, \"poem\": 0, \"title\": \"題\\\"0\\\\\\u0001\", "
                       "\"author\": \"作者\", \"text\": \"甲曰：「乙丙丁，戊己庚。」辛壬癸。\", "
                       "\"preview\": [\"甲曰：「乙丙丁，戊己庚。」\", \"辛壬癸。\"], "
                       "\"parts\": [\"甲曰：「乙丙丁，\", \"戊己庚。」\", \"辛壬癸。\"], "
                       "\"totalPoemPart\": 3}"),
            std::string::npos)
      << r.out.substr(0, 1200);
  // Of the three pieces the middle one, "「！」", is punctuation throughout. It is missing from the
  // list and from the total, which is 2.
  EXPECT_NE(r.out.find("\"parts\": [\"甲乙丙，\", \"丁戊己。\"], \"totalPoemPart\": 2}"),
            std::string::npos);
  // The last poem of the last theme, 7 * 100 + 11, shows that the dump runs to the end of the
  // library.
  EXPECT_NE(r.out.find("{\"theme\": 7, \"poem\": 11, \"title\": \"題711\""), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(ThemesJson, StringsAreEscapedAndMadeValidUtf8) {
  // The entry with a NUL gives its length, 2, because a string made from the bare literal would
  // end before the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"詩句", "\"詩句\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
      {std::string("\x1f\x00", 2), "\"\\u001f\\u0000\""},
      {"a\xFF", "\"a\xEF\xBF\xBD\""},  // malformed UTF-8 becomes U+FFFD
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pt::themes::JsonString(in), want);
}

}  // namespace
