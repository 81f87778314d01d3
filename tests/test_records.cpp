// The player's record of finished games: its stored form, bests, streaks, and a stored
// text that was cut short or is not a record at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/records.h"
#include "fixtures.h"
#include "platform/file_prefs.h"
#include "platform/headless/headless.h"

namespace pt {
namespace {

// Builds finished games by hand and puts them through RecordBook: written and read back, ranked
// per poem and level, counted into daily streaks and summed up as text. The stored form is a
// header line, then one game per line with tabs between the fields. When a store holds damaged
// text, the lines that read are kept and the whole text is first copied under a records-corrupt
// name.
GameRecord Game(std::string poem, int level, int time, int score, std::string date = "2026-12-25", bool daily = false) {
  GameRecord g;
  g.poem = std::move(poem);
  g.level = level;
  g.time = time;
  g.score = score;
  g.date = std::move(date);
  g.daily = daily;
  return g;
}

TEST(RecordBook, WritesAndReadsBackEveryField) {
  RecordBook book;
  // Tab and line break delimit the stored form and % begins an escape, so all three must be
  // escaped in a title. The literal %0A would come back as a line break if its % were written
  // bare.
  GameRecord odd = Game("靜夜思\t%0A\n", 2, 75, 100, "2026-12-24", true);
  odd.theme = 7;
  odd.poemNo = 35;
  odd.hints = 3;
  book.Add(odd);
  book.Add(Game("春曉", 0, 0, 0));
  std::vector<std::string> problems;
  RecordBook back = RecordBook::Read(book.Write(), &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(back.games(), book.games());
}

// The higher score wins and time only breaks a tie: 100 in 60 s beats both 100 in 90 s and 80 in
// 40 s. The total counts all five games, not just the bests: 40 + 90 + 60 + 10 + 5 = 205.
TEST(RecordBook, BestIsTheLeaderboardsOrderPerPoemAndLevel) {
  RecordBook book;
  book.Add(Game("春曉", 0, 40, 80));
  book.Add(Game("春曉", 0, 90, 100));
  book.Add(Game("春曉", 0, 60, 100));
  book.Add(Game("春曉", 1, 10, 100));
  book.Add(Game("登鸛雀樓", 0, 5, 100));
  ASSERT_TRUE(book.Best("春曉", 0));
  EXPECT_EQ(book.Best("春曉", 0)->time, 60);
  EXPECT_EQ(book.Best("春曉", 1)->time, 10);
  EXPECT_FALSE(book.Best("春曉", 2));
  EXPECT_FALSE(book.Solved("靜夜思", 0));
  EXPECT_TRUE(book.SolvedAny("登鸛雀樓"));
  EXPECT_EQ(book.TotalSeconds(), 205);
}

TEST(RecordBook, StreakCountsDailyDaysBackFromToday) {
  struct Case {
    std::vector<std::string> dailyDays;
    std::vector<std::string> otherDays;  // games that are not the daily poem count for nothing
    CivilDate today;
    int current;
    int longest;
  };
  // In the fifth row 2027-01-01 is played twice but counts once, giving 3 across the year's end.
  // In the last, February 2026 has 28 days, so the 27th to March 1 make 3, and the ordinary game
  // on March 4 does not join up with March 5.
  const Case cases[] = {
      {{}, {"2026-12-25"}, {2026, 12, 25}, 0, 0},
      {{"2026-12-25"}, {}, {2026, 12, 25}, 1, 1},
      {{"2026-12-23", "2026-12-24"}, {}, {2026, 12, 25}, 2, 2},  // today still open
      {{"2026-12-22", "2026-12-23"}, {}, {2026, 12, 25}, 0, 2},  // yesterday missed
      {{"2026-12-30", "2026-12-31", "2027-01-01", "2027-01-01"}, {}, {2027, 1, 1}, 3, 3},
      {{"2026-02-27", "2026-02-28", "2026-03-01", "2026-03-05"}, {"2026-03-04"}, {2026, 3, 5}, 1, 3},
  };
  for (const Case& c : cases) {
    RecordBook book;
    for (const std::string& d : c.dailyDays) book.Add(Game("春曉", 0, 30, 100, d, true));
    for (const std::string& d : c.otherDays) book.Add(Game("春曉", 0, 30, 100, d, false));
    const DailyStreak s = book.Streak(c.today);
    EXPECT_EQ(s.current, c.current) << FormatCivilDate(c.today) << " " << c.dailyDays.size();
    EXPECT_EQ(s.longest, c.longest) << FormatCivilDate(c.today) << " " << c.dailyDays.size();
  }
}

TEST(RecordBook, ReadKeepsTheLinesThatReadAndNamesTheOthers) {
  // Of the nine fields, the cases below spoil the date (first), the poem (second), the level
  // (fifth, at most 2), the score (seventh, at most 100) and the daily flag (ninth).
  const std::string good = "2026-12-25\t春曉\t0\t1\t2\t30\t100\t0\t1\n";
  struct Case {
    const char* what;
    std::string text;
    size_t games;
    size_t problems;
  };
  // Without the header the whole text is one problem and even the good line after it is not read.
  // A last line lacking its line break is dropped although its nine fields are there, since
  // nothing shows it was written to the end.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"no header", "garbage\n" + good, 0, 1},
      {"torn last line", "poem-tiles-records 1\n" + good + "2026-12-25\t春", 1, 1},
      {"last line without its line break", "poem-tiles-records 1\n" + good + good.substr(0, good.size() - 1), 1, 1},
      {"bad date", "poem-tiles-records 1\n2026-02-30\t春曉\t0\t1\t2\t30\t100\t0\t1\n" + good, 1, 1},
      {"score out of range", "poem-tiles-records 1\n2026-12-25\t春曉\t0\t1\t2\t30\t101\t0\t1\n", 0, 1},
      {"level out of range", "poem-tiles-records 1\n2026-12-25\t春曉\t0\t1\t3\t30\t100\t0\t1\n", 0, 1},
      {"daily flag not 0 or 1", "poem-tiles-records 1\n2026-12-25\t春曉\t0\t1\t2\t30\t100\t0\t2\n", 0, 1},
      {"a field short", "poem-tiles-records 1\n2026-12-25\t春曉\t0\t1\t2\t30\t100\t0\n", 0, 1},
      {"bad escape", "poem-tiles-records 1\n2026-12-25\t春%G1\t0\t1\t2\t30\t100\t0\t1\n", 0, 1},
      {"blank lines", "poem-tiles-records 1\n\n" + good + "\n", 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    RecordBook book = RecordBook::Read(c.text, &problems);
    EXPECT_EQ(book.games().size(), c.games) << c.what;
    EXPECT_EQ(problems.size(), c.problems) << c.what;
  }
}

TEST(RecordBook, ACorruptStoreIsSetAsideLoggedAndPlayGoesOn) {
  MemoryTextStore store;
  CaptureLog log;
  const std::string bad = "poem-tiles-records 1\n2026-12-25\t春曉\t0\t1\t2\t30\t100\t0\t0\n\x01\x02 not a game\n";
  store.texts["records"] = bad;
  // This name is taken, so the bad text has to go to number 2 and the older copy stays.
  store.texts["records-corrupt-1"] = "an older one";
  RecordBook book = LoadRecordBook(store, &log);
  ASSERT_EQ(book.games().size(), 1u);
  EXPECT_EQ(store.texts["records-corrupt-2"], bad);
  EXPECT_EQ(store.texts["records-corrupt-1"], "an older one");
  EXPECT_TRUE(log.Contains("set aside as records-corrupt-2"));
  // The book on the device is the readable part now, and a new game joins it.
  EXPECT_EQ(store.texts["records"], book.Write());
  ASSERT_TRUE(AddGameRecord(book, Game("登鸛雀樓", 1, 50, 90), store, &log));
  std::vector<std::string> problems;
  EXPECT_EQ(RecordBook::Read(store.texts["records"], &problems).games().size(), 2u);
  EXPECT_TRUE(problems.empty());
}

TEST(RecordBook, AStoreThatCannotSetTheTextAsideLeavesItInPlace) {
  MemoryTextStore store;
  // The text below goes straight into the map, past this refusal. While no copy can be made,
  // writing the readable part back would destroy the only original.
  store.refuseWrites = true;
  CaptureLog log;
  store.texts["records"] = "not records";
  RecordBook book = LoadRecordBook(store, &log);
  EXPECT_TRUE(book.games().empty());
  EXPECT_EQ(store.texts["records"], "not records");
  EXPECT_TRUE(log.Contains("could not be set aside"));
}

// On disk: a write that died before its rename leaves the last whole book in place.
TEST(RecordBook, AWriteCutShortOnDiskLeavesTheLastWholeBook) {
  fixtures::ScratchDir dir;
  CaptureLog log;
  {
    FileTextStore store(dir.path().string(), &log);
    RecordBook book;
    ASSERT_TRUE(AddGameRecord(book, Game("春曉", 0, 30, 100), store, &log));
    ASSERT_TRUE(AddGameRecord(book, Game("登鸛雀樓", 2, 80, 95), store, &log));
  }
  // What a crash mid-write leaves: the temporary file, part written.
  const std::string whole = [&] {
    std::ifstream in(dir / "records.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The unnamed stream closes at the end of this statement, so the half file is on disk before the
  // store is opened. It must not be taken for the book.
  std::ofstream(dir / "records.txt.tmp", std::ios::binary) << whole.substr(0, whole.size() / 2);
  FileTextStore store(dir.path().string(), &log);
  RecordBook book = LoadRecordBook(store, &log);
  EXPECT_EQ(book.games().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "records-corrupt-1.txt"));

  // The book itself cut short (copied off another device halfway): set aside, the whole lines kept.
  std::ofstream(dir / "records.txt", std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 4);
  // The four missing bytes include the final line break, so the second game's line is torn and
  // only the first is kept.
  RecordBook cut = LoadRecordBook(store, &log);
  ASSERT_EQ(cut.games().size(), 1u);
  EXPECT_EQ(cut.games()[0].poem, "春曉");
  EXPECT_TRUE(std::filesystem::exists(dir / "records-corrupt-1.txt"));
  EXPECT_TRUE(log.Contains("records-corrupt-1"));
}

TEST(RecordBook, TheSummaryCountsPerThemeAndLevelAndListsTheFastestBests) {
  RecordBook book;
  // 3700 s shows as 61 : 40 among the best times, where minutes do not roll over, while the total,
  // 3700 + 30 + 80 + 50 = 3860 s, is split into hours: 1 h 4 min 20 s.
  book.Add(Game("春曉", 0, 3700, 100, "2026-12-24", true));
  book.Add(Game("春曉", 0, 30, 60));   // faster but a lower rate: not the best of its board
  book.Add(Game("春曉", 2, 80, 100));
  book.Add(Game("登鸛雀樓", 0, 50, 100, "2026-12-25", true));
  const std::vector<ThemeTitles> themes = {{"Spring", {"春曉", "靜夜思"}}, {"Towers", {"登鸛雀樓"}}};
  const std::string eng = RecordsSummaryText(book, themes, {2026, 12, 25}, true);
  EXPECT_EQ(eng,
            "Poems solved\n"
            "Spring\n    Easy 1/2 · Normal 0/2 · Hard 1/2\n"
            "Towers\n    Easy 1/1 · Normal 0/1 · Hard 0/1\n\n"
            "Total play time: 1 h 4 min 20 s\n"
            "Best times:\n"
            "登鸛雀樓 (Easy) 00 : 50 · 100%\n"
            "春曉 (Hard) 01 : 20 · 100%\n"
            "春曉 (Easy) 61 : 40 · 100%\n\n"
            "Daily streak: 2 now, longest 2");
  // An empty book still lists the theme, with zeros. The theme's name is printed as passed in; the
  // words around it follow the language flag.
  const std::string chs = RecordsSummaryText(RecordBook{}, themes, {2026, 12, 25}, false);
  EXPECT_NE(chs.find("Spring\n    簡單 0/2 · 一般 0/2 · 困難 0/2"), std::string::npos) << chs;
  EXPECT_NE(chs.find("總遊戲時間：0 分 0 秒"), std::string::npos) << chs;
  EXPECT_NE(chs.find("最佳時間：尚無"), std::string::npos) << chs;
  EXPECT_NE(chs.find("每日連續：目前 0 天，最長 0 天"), std::string::npos) << chs;
}

}  // namespace
}  // namespace pt
