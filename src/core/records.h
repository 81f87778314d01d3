#pragma once
// The player's own record of every finished game, kept on the device (the player's data
// folder, the browser's local storage) through the TextStore, whose writes replace the
// whole text at once (a new file renamed over the old), so a crash mid-write leaves the
// last whole record. A text that does not read is set aside under another name, said in
// the log, and its readable lines are kept; play goes on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poems/daily.h"

namespace pt {

class TextStore;
class Logger;

struct GameRecord {
  std::string date;   // the player's local date, "YYYY-MM-DD"
  std::string poem;   // the poem's title
  int theme = 0;      // 0-based theme index when played
  int poemNo = 0;     // 0-based index within the theme
  int level = 0;
  int time = 0;       // whole seconds, hint penalties included
  int score = 0;      // correct rate, percent
  int hints = 0;
  bool daily = false;  // the day's daily poem, played from "Today's poem"
  friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

// The better of two results by the leaderboards' order: the higher correct rate, then the
// shorter time.
bool BetterResult(const GameRecord& a, const GameRecord& b);

struct DailyStreak {
  int current = 0;  // consecutive days ending today (or yesterday, while today is still open)
  int longest = 0;
};

class RecordBook {
 public:
  static constexpr const char* kStoreName = "records";

  void Add(GameRecord r) { games_.push_back(std::move(r)); }
  const std::vector<GameRecord>& games() const { return games_; }

  // The best game of a poem at a level, by BetterResult; nullopt when it was never finished.
  std::optional<GameRecord> Best(std::string_view poem, int level) const;
  bool Solved(std::string_view poem, int level) const { return Best(poem, level).has_value(); }
  // Finished at any level.
  bool SolvedAny(std::string_view poem) const;
  int TotalSeconds() const;
  // Days with a finished daily poem, counted back from today.
  DailyStreak Streak(const CivilDate& today) const;
  // Whether today's daily poem has been finished.
  bool DailyDone(const CivilDate& today) const;

  // The stored form: a header line, then one game a line, tab-separated, texts escaped.
  std::string Write() const;
  // Reads a stored book. Every line that reads is kept; *problems names the others. A text
  // without the header reads as no games (and is a problem).
  static RecordBook Read(std::string_view text, std::vector<std::string>* problems);

 private:
  std::vector<GameRecord> games_;
};

// The texts the screens show, in Chinese or English (eng).
// A poem's row: the levels solved and the shortest time of any of them ("" when none).
std::string PoemProgressText(const RecordBook& book, std::string_view poem, bool eng);
// A theme's row: how many of its poems are solved at some level.
std::string ThemeProgressText(const RecordBook& book, const std::vector<std::string>& poems, bool eng);
// The result's line: "New best" when game beats the best before it (or there was none),
// else the best so far.
std::string BestResultText(const std::optional<GameRecord>& bestBefore, const GameRecord& game, bool eng);

// The daily streak: "連續 3 天" / "Daily streak: 3 days"; "" while it is 0.
std::string StreakText(int days, bool eng);

// The "My records" screen's text: poems solved per theme and level, the total play time,
// the best times (the kBestShown fastest solved poems, each at its level) and the daily
// streak. themes holds each theme's name and its poems' titles.
struct ThemeTitles {
  std::string name;
  std::vector<std::string> poems;
};
inline constexpr size_t kBestShown = 5;
std::string RecordsSummaryText(const RecordBook& book, const std::vector<ThemeTitles>& themes,
                               const CivilDate& today, bool eng);

// "Copy result" after the daily poem: the date, the title, the time, the correct rate and one
// mark a part (🟩 solved at the first try, 🟥 not). No name and no address.
std::string DailyShareText(const std::string& date, const std::string& title, int secs, int percent,
                           const std::vector<bool>& partsFirstTry, bool eng);

// Reads the book from the store. A stored text with problems is first written aside as
// "records-corrupt-N" (the first N free), the problems and that name go to the log, and the
// readable games are written back as the new book.
RecordBook LoadRecordBook(TextStore& store, Logger* log);
// Adds a game and writes the book; false when the store could not keep it (it is still in
// the book for this run).
bool AddGameRecord(RecordBook& book, GameRecord r, TextStore& store, Logger* log);

}  // namespace pt
