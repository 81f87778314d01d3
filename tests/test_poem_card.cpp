// The reading aid's shipped table against the shipped poems, the reviewed corrections in it,
// and how the poem card cuts and sizes its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "game/poem_card.h"
#include "poems/pinyin.h"
#include "poems/poem_library.h"
#include "text/read_file.h"
#include "text/utf.h"

namespace {

std::optional<std::string> ReadTheme(const std::string& name) {
  return pt::ReadFile(std::string(PT_ASSETS_DIR) + "/" + name + ".txt");
}

class ShippedPinyin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tables_ = pt::SplitLibrary(pt::LoadTextData(ReadTheme, [](const std::string&) {}));
    const std::optional<std::string> text = pt::ReadFile(std::string(PT_ASSETS_DIR) + "/pinyin.tsv");
    ASSERT_TRUE(text) << "assets/pinyin.tsv is missing";
    table_ = pt::PinyinTable::Parse(*text);
  }
  static inline pt::LibraryTables tables_;
  static inline pt::PinyinTable table_;
};

// One syllable in tone marks: lower-case letters, a marked vowel at most, ü where it belongs.
const std::regex kSyllable("^[a-zāáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜü]+$");

TEST_F(ShippedPinyin, EveryLineOfEveryPoemHasAReadingForEachCharacter) {
  ASSERT_TRUE(tables_.poemName && tables_.poemContent);
  EXPECT_EQ(table_.badLines, 0);
  int poems = 0;
  std::vector<std::string> missing;
  for (size_t t = 0; t < tables_.poemName->size(); ++t) {
    const std::vector<pt::PoemTitle> titles = pt::PoemTitles((*tables_.poemName)[t]);
    const std::vector<std::string> texts = pt::Split((*tables_.poemContent)[t], "|");
    for (size_t p = 0; p < titles.size() && p < texts.size(); ++p, ++poems) {
      for (const std::string& line : {titles[p].title, titles[p].author, texts[p]})
        for (const std::string& run : pt::ReadRuns(line)) {
          const std::vector<std::string>* r = table_.Find(run);
          if (!r) {
            missing.push_back(titles[p].title + ": " + run);
            continue;
          }
          for (const std::string& syllable : *r)
            EXPECT_TRUE(std::regex_match(syllable, kSyllable)) << run << ": " << syllable;
        }
    }
  }
  EXPECT_EQ(poems, 286);
  // A theme file changed without running tools/pinyin leaves its new lines out of the table.
  EXPECT_TRUE(missing.empty()) << missing.size() << " runs without readings, the first: " << missing.front()
                               << " (run tools/pinyin)";
}

struct KnownReading {
  const char* line;
  const char* readings;  // one a code point, "" for punctuation
};

// Lines whose characters of several readings the corrections or the words around them decide.
TEST_F(ShippedPinyin, ClassicalReadingsOfKnownLines) {
  const KnownReading cases[] = {
      {"床前明月光，", "chuáng qián míng yuè guāng "},
      {"烏衣巷口夕陽斜。", "wū yī xiàng kǒu xī yáng xiá "},
      {"相看兩不厭，", "xiāng kān liǎng bù yàn "},
      {"黃昏胡騎塵滿城，", "huáng hūn hú jì chén mǎn chéng "},
      {"或騎麒麟翳鳳凰。", "huò qí qí lín yì fèng huáng "},
      {"鄉音無改鬢毛衰。", "xiāng yīn wú gǎi bìn máo cuī "},
      {"千里江陵一日還。", "qiān lǐ jiāng líng yī rì huán "},
      {"雲想衣裳花想容，", "yún xiǎng yī cháng huā xiǎng róng "},
      {"驅車登古原。", "qū chē dēng gǔ yuán "},
      {"問渠那得清如許，", "wèn qú nǎ dé qīng rú xǔ "},
      {"待到重陽日，", "dài dào chóng yáng rì "},
      {"豔色天下重，", "yàn sè tiān xià zhòng "},
      // Characters the corpus's machine conversion had wrong, and their readings.
      {"蠟炬成灰淚始乾。", "là jù chéng huī lèi shǐ gān "},
      {"北斗闌干南斗斜。", "běi dǒu lán gān nán dǒu xiá "},
      {"明月松間照，", "míng yuè sōng jiān zhào "},
      {"岧嶢太華俯咸京，", "tiáo yáo tài huà fǔ xián jīng "},
      {"壯士髮衝冠。", "zhuàng shì fà chōng guān "},
      {"長風幾萬里，", "cháng fēng jǐ wàn lǐ "},
      {"只在此山中，", "zhǐ zài cǐ shān zhōng "},
  };
  for (const KnownReading& k : cases) {
    std::string got;
    for (const std::string& r : table_.Readings(k.line)) got += r + (r.empty() ? "" : " ");
    EXPECT_EQ(got, k.readings) << k.line;
  }
}

// The rows of one of tools/pinyin's reviewed tables, each split at its tabs; comments and
// empty lines left out. A row with fewer than `fields` fields fails the test.
std::vector<std::vector<std::string>> ReviewedRows(const std::string& file, size_t fields) {
  const std::optional<std::string> text = pt::ReadFile(std::string(PT_ASSETS_DIR) + "/../tools/pinyin/" + file);
  EXPECT_TRUE(text) << file;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : pt::Split(text.value_or(""), "\n")) {
    if (line.empty() || line[0] == '#') continue;
    rows.push_back(pt::Split(line, "\t"));
    EXPECT_GE(rows.back().size(), fields) << file << ": " << line;
    if (rows.back().size() < fields) rows.pop_back();
  }
  EXPECT_FALSE(rows.empty()) << file;
  return rows;
}

// Every reviewed correction is in the shipped table: a table made without them fails here.
TEST_F(ShippedPinyin, EveryReviewedCorrectionIsInTheTable) {
  for (const std::vector<std::string>& f : ReviewedRows("corrections.tsv", 3)) {
    const std::u16string run = pt::ToU16(f[0]);
    const std::vector<std::string> readings = table_.Readings(f[0]);
    ASSERT_EQ(readings.size(), run.size()) << f[0];
    int hits = 0;
    for (size_t i = 0; i < run.size(); ++i)
      if (pt::ToU8(run.substr(i, 1)) == f[1]) {
        EXPECT_EQ(readings[i], f[2]) << f[0] << " " << f[1];
        ++hits;
      }
    EXPECT_GT(hits, 0) << f[1] << " is not in " << f[0];
  }
}

// Every character of characters.tsv has its reading wherever it stands, but in the lines a
// reviewed correction names for it: a table made without the rules fails here.
TEST_F(ShippedPinyin, EveryCharacterRuleHoldsOutsideTheLinesCorrectedOneByOne) {
  const std::vector<std::vector<std::string>> corrected = ReviewedRows("corrections.tsv", 3);
  for (const std::vector<std::string>& f : ReviewedRows("characters.tsv", 2)) {
    int seen = 0;
    for (size_t t = 0; t < tables_.poemContent->size(); ++t)
      for (const std::string& text : pt::Split((*tables_.poemContent)[t], "|"))
        for (const std::string& run : pt::ReadRuns(text)) {
          if (run.find(f[0]) == std::string::npos) continue;
          const bool byLine = std::any_of(corrected.begin(), corrected.end(), [&](const auto& c) {
            return c[1] == f[0] && run.find(c[0]) != std::string::npos;
          });
          const std::u16string chars = pt::ToU16(run);
          const std::vector<std::string>* readings = table_.Find(run);
          ASSERT_NE(readings, nullptr) << run;
          for (size_t i = 0; i < chars.size(); ++i)
            if (pt::ToU8(chars.substr(i, 1)) == f[0] && !byLine) {
              EXPECT_EQ((*readings)[i], f[1]) << run;
              ++seen;
            }
        }
    EXPECT_GT(seen, 0) << f[0] << " is in no poem text";
  }
}

TEST(PinyinTable, ReadsRunsBetweenMarksAndLeavesTheRestUnread) {
  const pt::PinyinTable t = pt::PinyinTable::Parse(
      "# comment\n"
      "春眠\tchūn mián\r\n"
      "不覺曉\tbù jué xiǎo\n"
      "處處\tchù\n"        // a reading short: skipped
      "no tab here\n"      // skipped
      "a\tā\n");           // not an ideograph: skipped
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t.badLines, 3);
  const std::vector<std::string> want{"chūn", "mián", "", "bù", "jué", "xiǎo", ""};
  EXPECT_EQ(t.Readings("春眠，不覺曉。"), want);
  // A run the table lacks reads as nothing rather than as a wrong neighbour's reading.
  const std::vector<std::string> lacking{"", "", ""};
  EXPECT_EQ(t.Readings("春眠不"), lacking);
  EXPECT_EQ(pt::ReadRuns("觀書有感·其一"), (std::vector<std::string>{"觀書有感", "其一"}));
}

TEST(PoemCardText, OneClauseALineWithItsMark) {
  const pt::PoemCardText t = pt::CardText("春曉", "孟浩然", "春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。");
  EXPECT_EQ(t.lines, (std::vector<std::string>{"春眠不覺曉，", "處處聞啼鳥。", "夜來風雨聲，", "花落知多少。"}));
}

TEST(PoemCardLayout, LongLinesWrapWithTheirMarksAndNoCellShrinksPastTheSmallestText) {
  const std::vector<std::string> quatrain{"床前明月光，", "疑是地上霜，"};
  const std::vector<std::string> ancient{"君不見走馬川行雪海邊，"};
  const std::vector<std::string> seven{"孔明廟前有老柏，"};
  struct Case {
    const char* name;
    float width;
    const std::vector<std::string>* lines;
    bool aid;
    float minText;
    size_t wantRows;  // rows of the first line
  };
  const Case cases[] = {
      {"quatrain, wide card", 1800, &quatrain, true, 0, 1},
      {"ancient line, wide card", 1800, &ancient, true, 0, 1},
      {"ancient line, portrait card", 1000, &ancient, true, 0, 2},
      {"seven characters and a mark, a phone's portrait card", 980, &seven, true, 38.8f, 1},
      {"quatrain, a phone's small canvas", 1200, &quatrain, true, 70, 2},
      {"quatrain without the aid, a phone's small canvas", 1200, &quatrain, false, 70, 1},
  };
  for (const Case& c : cases) {
    const pt::CardMetrics m = pt::MeasureCard(c.width, *c.lines, c.aid, c.minText);
    EXPECT_GE(c.aid ? m.reading : m.glyph, c.minText) << c.name;
    EXPECT_EQ(m.reading > 0, c.aid) << c.name;
    const std::vector<std::string> rows = pt::WrapLine(c.lines->front(), m.rowCells);
    EXPECT_EQ(rows.size(), c.wantRows) << c.name;
    for (const std::string& row : rows) {
      EXPECT_FALSE(pt::ReadRuns(row).empty()) << c.name << ": a row of marks only";
      EXPECT_EQ(pt::ReadRuns(row.substr(0, pt::ToU8(pt::ToU16(row).substr(0, 1)).size())).size(), 1u)
          << c.name << ": " << row << " starts with a mark";
    }
  }
}

// A long line cut into rows keeps the readings its whole runs have: the run that goes on in
// the next row is not looked up in two halves (which the table does not know).
TEST(PoemCardLayout, AWrappedLineKeepsTheReadingsOfItsWholeRuns) {
  const pt::PinyinTable t = pt::PinyinTable::Parse(
      "志士幽人莫怨嗟\tzhì shì yōu rén mò yuàn jiē\n"
      "古來材大難爲用\tgǔ lái cái dà nán wéi yòng\n");
  const std::vector<pt::CardRow> rows = pt::CardRows({"靜夜思", "志士幽人莫怨嗟：古來材大難爲用。"}, 9.0f, &t);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 0u);
  EXPECT_EQ(rows[0].readings, (std::vector<std::string>{"", "", ""}));  // a run the table lacks
  EXPECT_EQ(rows[1].line, 1u);
  EXPECT_EQ(rows[2].line, 1u);
  EXPECT_EQ(rows[1].chars.size(), 8u) << "the row ends after the colon";
  std::string read;
  for (const pt::CardRow* r : {&rows[1], &rows[2]}) {
    ASSERT_EQ(r->readings.size(), r->chars.size());
    for (const std::string& s : r->readings) read += s.empty() ? "" : s + " ";
  }
  EXPECT_EQ(read, "zhì shì yōu rén mò yuàn jiē gǔ lái cái dà nán wéi yòng ");
  EXPECT_TRUE(pt::CardRows({"靜夜思"}, 9.0f, nullptr).front().readings.empty());
}

}  // namespace
