/*
 * Keeps the finished games as a list and works out bests, streaks and the texts shown for them.
 * LoadRecordBook reads the stored text through Read, and AddGameRecord adds a game and writes the
 * whole book back. Write and Read share one line format, so a change to the fields or their order
 * must be made in both. BetterResult ranks by score before time, and the texts about best games
 * depend on that order.
 */
#include "core/records.h"

#include <algorithm>
#include <set>

#include "core/result_text.h"
#include "platform/services.h"
#include "text/strings.h"

namespace pt {

namespace {
// Read takes no game from a text whose first line differs from this, so changing it makes books
// stored earlier unreadable.
constexpr std::string_view kHeader = "poem-tiles-records 1";
// The number of tab-separated fields Write puts on a line.
constexpr size_t kFields = 9;
}  // namespace

// A score of 90 in 200 s beats 80 in 50 s; time decides only between equal scores. Equal results
// are not better than each other, so Best keeps the earlier game.
bool BetterResult(const GameRecord& a, const GameRecord& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.time < b.time;
}

std::optional<GameRecord> RecordBook::Best(std::string_view poem, int level) const {
  std::optional<GameRecord> best;
  for (const GameRecord& g : games_)
    if (g.poem == poem && g.level == level && (!best || BetterResult(g, *best))) best = g;
  return best;
}

bool RecordBook::SolvedAny(std::string_view poem) const {
  for (const GameRecord& g : games_)
    if (g.poem == poem) return true;
  return false;
}

// Counts every kept game, replays of the same poem included.
int RecordBook::TotalSeconds() const {
  int total = 0;
  for (const GameRecord& g : games_) total += g.time;
  return total;
}

bool RecordBook::DailyDone(const CivilDate& today) const {
  // Compares texts, so a game's date must be in the form FormatCivilDate gives, as KeepGame sets
  // it.
  const std::string day = FormatCivilDate(today);
  for (const GameRecord& g : games_)
    if (g.daily && g.date == day) return true;
  return false;
}

DailyStreak RecordBook::Streak(const CivilDate& today) const {
  // The set drops repeats of a day and sorts the days, which the run count below relies on. A date
  // that does not parse is left out.
  std::set<int64_t> days;
  for (const GameRecord& g : games_)
    if (g.daily)
      if (std::optional<CivilDate> d = ParseCivilDate(g.date)) days.insert(DaysFromCivil(*d));
  DailyStreak s;
  int run = 0;
  int64_t prev = 0;
  for (int64_t d : days) {
    // Days 10, 11 and 13 give runs of 1, 2 and 1, so the longest is 2.
    run = run > 0 && d == prev + 1 ? run + 1 : 1;
    prev = d;
    if (run > s.longest) s.longest = run;
  }
  // The current streak ends today, or yesterday while today's poem is still to play.
  const int64_t t = DaysFromCivil(today);
  // With days 10 and 11 played, the streak is 2 on day 11 and still on day 12, but 0 on day 13.
  // INT64_MIN stands for no streak.
  int64_t end = days.count(t) ? t : days.count(t - 1) ? t - 1 : INT64_MIN;
  if (end != INT64_MIN)
    for (int64_t d = end; days.count(d); --d) ++s.current;
  return s;
}

std::string RecordBook::Write() const {
  std::string out = std::string(kHeader) + "\n";
  for (const GameRecord& g : games_) {
    // The two free texts go through EscapeField, and Read undoes it; the numbers need no escaping.
    // The closing line break also tells Read that the line is whole.
    out += EscapeField(g.date) + '\t' + EscapeField(g.poem) + '\t' + std::to_string(g.theme) + '\t' +
           std::to_string(g.poemNo) + '\t' + std::to_string(g.level) + '\t' + std::to_string(g.time) + '\t' +
           std::to_string(g.score) + '\t' + std::to_string(g.hints) + '\t' + (g.daily ? "1" : "0") + '\n';
  }
  return out;
}

// A line that does not read costs only that game, while a wrong header costs all. Pass null for
// problems when the reasons are not wanted.
RecordBook RecordBook::Read(std::string_view text, std::vector<std::string>* problems) {
  RecordBook book;
  std::vector<std::string_view> lines = SplitView(text, "\n");
  if (lines.empty() || lines[0] != kHeader) {
    // An empty text is simply a book without games, not a problem.
    if (!text.empty() && problems) problems->push_back("the records have no header; none were read");
    return book;
  }
  // A whole text ends with a line break; a last line without one was cut short.
  const bool cut = !lines.back().empty();
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    const std::vector<std::string_view> f = SplitView(line, "\t");
    GameRecord g;
    std::optional<std::string> date, poem;
    // Stays outside 0 and 1 until the field has been parsed.
    int daily = -1;
    // The order of the tests matters: the field count comes before any f[n], and each text is
    // unescaped before it is looked into. The level must be 0 to 2 because the summary uses it as
    // an index into its level names.
    bool ok = !(cut && i + 1 == lines.size()) && f.size() == kFields && (date = UnescapeField(f[0])) &&
              ParseCivilDate(*date) && (poem = UnescapeField(f[1])) && !poem->empty() &&
              ParseNumber(f[2], g.theme) && ParseNumber(f[3], g.poemNo) && ParseNumber(f[4], g.level) &&
              ParseNumber(f[5], g.time) && ParseNumber(f[6], g.score) && ParseNumber(f[7], g.hints) &&
              ParseNumber(f[8], daily) && (daily == 0 || daily == 1) && g.theme >= 0 && g.poemNo >= 0 &&
              g.level >= 0 && g.level <= 2 && g.time >= 0 && g.score >= 0 && g.score <= 100 && g.hints >= 0;
    if (!ok) {
      if (problems) problems->push_back("stored game on line " + std::to_string(i + 1) + " does not read; skipped");
      continue;
    }
    g.date = std::move(*date);
    g.poem = std::move(*poem);
    g.daily = daily == 1;
    book.games_.push_back(std::move(g));
  }
  return book;
}

// Lists the levels finished and the shortest time over all of them; empty when the poem has not
// been finished.
std::string PoemProgressText(const RecordBook& book, std::string_view poem, bool eng) {
  static const char* kChs[3] = {"簡單", "一般", "困難"};
  static const char* kEng[3] = {"Easy", "Normal", "Hard"};
  std::string levels;
  std::optional<int> fastest;
  for (int level = 0; level < 3; ++level) {
    std::optional<GameRecord> best = book.Best(poem, level);
    if (!best) continue;
    levels += std::string(levels.empty() ? "" : " ") + (eng ? kEng[level] : kChs[level]);
    // Looks at every game and not just at best, which is ranked by score: after 100% in 80 s and
    // 60% in 40 s, the best game took 80 s but the time shown is 40 s.
    for (const GameRecord& g : book.games())
      if (g.poem == poem && g.level == level && (!fastest || g.time < *fastest)) fastest = g.time;
  }
  if (levels.empty()) return "";
  return "✓ " + levels + " · " + (eng ? "best " : "最佳 ") + ResultTimeText(*fastest);
}

// A poem counts once however many levels it was finished on, so 3 of 10 poems give "3 / 10
// solved".
std::string ThemeProgressText(const RecordBook& book, const std::vector<std::string>& poems, bool eng) {
  int solved = 0;
  for (const std::string& p : poems) solved += book.SolvedAny(p) ? 1 : 0;
  const std::string n = std::to_string(solved) + " / " + std::to_string(poems.size());
  return eng ? n + " solved" : "已完成 " + n;
}

std::string BestResultText(const std::optional<GameRecord>& bestBefore, const GameRecord& game, bool eng) {
  // bestBefore must come from before this game was added, as KeepGame returns it; otherwise a new
  // best would be compared with itself. Equalling the old best is not a new one.
  if (!bestBefore || BetterResult(game, *bestBefore)) return eng ? "New best" : "新紀錄";
  const std::string best = ResultTimeText(bestBefore->time) + " · " + std::to_string(bestBefore->score) + "%";
  return (eng ? "Best so far: " : "最佳紀錄：") + best;
}

std::string StreakText(int days, bool eng) {
  if (days <= 0) return "";
  const std::string n = std::to_string(days);
  return eng ? "Daily streak: " + n + (days == 1 ? " day" : " days") : "每日連續 " + n + " 天";
}

namespace {
std::string PlayTimeText(int secs, bool eng) {
  // 3725 s gives 1, 2 and 5, shown as "1 h 2 min 5 s"; below an hour the hours are left out, but
  // the minutes stay even at 0.
  const int h = secs / 3600, m = secs / 60 % 60, sec = secs % 60;
  const std::string mm = std::to_string(m), ss = std::to_string(sec);
  if (eng) return (h > 0 ? std::to_string(h) + " h " : "") + mm + " min " + ss + " s";
  return (h > 0 ? std::to_string(h) + " 小時 " : "") + mm + " 分 " + ss + " 秒";
}
}  // namespace

std::string RecordsSummaryText(const RecordBook& book, const std::vector<ThemeTitles>& themes,
                               const CivilDate& today, bool eng) {
  static const char* kChs[3] = {"簡單", "一般", "困難"};
  static const char* kEng[3] = {"Easy", "Normal", "Hard"};
  constexpr const char* kIndent = "    ";
  std::string out = eng ? "Poems solved" : "已完成的詩";
  for (const ThemeTitles& t : themes) {
    // The name on a line of its own: a long English theme name and its three counts do not
    // fit a phone's width on one line.
    out += "\n" + t.name + "\n" + kIndent;
    for (int level = 0; level < 3; ++level) {
      int solved = 0;
      // Counted for each level by itself, so one poem can add to all three counts.
      for (const std::string& p : t.poems) solved += book.Solved(p, level) ? 1 : 0;
      out += std::string(level ? " · " : "") + (eng ? kEng[level] : kChs[level]) + " " + std::to_string(solved) + "/" +
             std::to_string(t.poems.size());
    }
  }
  out += "\n\n" + std::string(eng ? "Total play time: " : "總遊戲時間：") + PlayTimeText(book.TotalSeconds(), eng);
  // The best game of each poem and level, the fastest of them first.
  std::vector<GameRecord> bests;
  for (const GameRecord& g : book.games()) {
    bool seen = false;
    for (const GameRecord& b : bests) seen = seen || (b.poem == g.poem && b.level == g.level);
    // The first game of a poem and level brings in the best of that pair, and later ones are
    // skipped, so each pair appears once.
    if (!seen) bests.push_back(*book.Best(g.poem, g.level));
  }
  // Sorts the best games by time, though each was chosen by score first. Equal times stay in the
  // order in which their pairs first appear in the book.
  std::stable_sort(bests.begin(), bests.end(), [](const GameRecord& a, const GameRecord& b) { return a.time < b.time; });
  out += "\n" + std::string(eng ? "Best times:" : "最佳時間：");
  if (bests.empty()) out += eng ? " none yet" : "尚無";
  for (size_t i = 0; i < bests.size() && i < kBestShown; ++i)
    out += "\n" + bests[i].poem + " (" + (eng ? kEng[bests[i].level] : kChs[bests[i].level]) + ") " +
           ResultTimeText(bests[i].time) + " · " + std::to_string(bests[i].score) + "%";
  const DailyStreak s = book.Streak(today);
  out += "\n\n" + (eng ? "Daily streak: " + std::to_string(s.current) + " now, longest " + std::to_string(s.longest)
                         : "每日連續：目前 " + std::to_string(s.current) + " 天，最長 " + std::to_string(s.longest) + " 天");
  return out;
}

std::string DailyShareText(const std::string& date, const std::string& title, int secs, int percent,
                           const std::vector<bool>& partsFirstTry, bool eng) {
  std::string marks;
  // One mark for each part, in order: right at first and then not gives 🟩🟥.
  for (bool first : partsFirstTry) marks += first ? "🟩" : "🟥";
  const std::string head = eng ? "Poem Tiles · Today's poem " + date : "詩句拼圖 · 今日一詩 " + date;
  const std::string score = ResultTimeText(secs) + " · " + std::to_string(percent) + (eng ? "% correct" : "% 正確");
  return head + "\n" + title + "\n" + score + "\n" + marks;
}

// A store without records gives an empty book. If anything fails to read, the whole original text
// is copied to another name, and the games that did read are written back.
RecordBook LoadRecordBook(TextStore& store, Logger* log) {
  std::optional<std::string> text = store.Read(RecordBook::kStoreName);
  if (!text) return {};
  std::vector<std::string> problems;
  RecordBook book = RecordBook::Read(*text, &problems);
  if (problems.empty()) return book;
  std::string aside;
  // Takes the first unused name, "-corrupt-1" and upward, so earlier copies are not overwritten.
  // With all 999 in use aside stays empty, and nothing is copied or replaced.
  for (int n = 1; n < 1000 && aside.empty(); ++n) {
    const std::string name = std::string(RecordBook::kStoreName) + "-corrupt-" + std::to_string(n);
    if (!store.Read(name)) aside = name;
  }
  const bool kept = !aside.empty() && store.Write(aside, *text);
  if (log) {
    for (const std::string& p : problems) log->Log("records: " + p);
    log->Log(kept ? "records: the stored records do not read; set aside as " + aside + ", " +
                        std::to_string(book.games().size()) + " games kept"
                  : "records: the stored records do not read and could not be set aside; " +
                        std::to_string(book.games().size()) + " games kept");
  }
  // The unread text is only replaced once it is safe elsewhere.
  if (kept) store.Write(RecordBook::kStoreName, book.Write());
  return book;
}

bool AddGameRecord(RecordBook& book, GameRecord r, TextStore& store, Logger* log) {
  // Added before the write, so the game counts in this run even when storing fails; the result
  // tells only whether it was stored.
  book.Add(std::move(r));
  const bool ok = store.Write(RecordBook::kStoreName, book.Write());
  if (!ok && log) log->Log("records: the game is kept for this run only");
  return ok;
}

}  // namespace pt
