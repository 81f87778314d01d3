// The daily poem's rule: dates, the fixed order of the catalogue and the day's pick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "poems/daily.h"
#include "poems/poem_library.h"

namespace pt {
namespace {

// Builds the library from the asset text files: each table LoadTextData asks for by name is read
// whole from "<name>.txt", and one that cannot be opened is answered with nullopt, not with an
// empty text. The joined form is then split into the tables DailyCatalogue takes.
LibraryTables GameLibrary() {
  JoinedLibrary joined = LoadTextData(
      [](const std::string& name) -> std::optional<std::string> {
        // Binary mode hands the loader the bytes as they are on disk, with no newline translation
        // on any platform.
        std::ifstream in(std::string(PT_ASSETS_DIR) + "/" + name + ".txt", std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
      },
      [](const std::string&) {});
  return SplitLibrary(joined);
}

TEST(DailyDate, ParsesOnlyRealDatesInTheirOneForm) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Leap years are covered by all three rules: 2028 divides by 4, 2100 by 100 but not by 400, 2000
  // by 400. The last case opens with a full-width digit, and 1999-12-31 is refused though it is a
  // real date in the right form.
  const Case cases[] = {
      {"2026-12-25", true},  {"2028-02-29", true},  {"2027-02-29", false}, {"2100-02-29", false},
      {"2000-02-29", true},  {"2026-04-31", false}, {"2026-13-01", false}, {"2026-00-10", false},
      {"2026-01-00", false}, {"2026-1-01", false},  {"2026-01-01 ", false}, {"+026-01-01", false},
      {"1999-12-31", false}, {"2026/01/01", false}, {"", false},           {"２026-01-01", false},
  };
  for (const Case& c : cases) {
    std::optional<CivilDate> d = ParseCivilDate(c.text);
    EXPECT_EQ(d.has_value(), c.ok) << c.text;
    if (d) {
      // Formatting an accepted date must give back the very text it was read from.
      EXPECT_EQ(FormatCivilDate(*d), c.text);
    }
  }
}

TEST(DailyDate, DayCountsAndWeekdaysMatchTheCalendar) {
  EXPECT_EQ(DaysFromCivil({1970, 1, 1}), 0);
  EXPECT_EQ(DaysFromCivil({2026, 1, 1}), 20454);
  EXPECT_EQ(DaysFromCivil({1969, 12, 31}), -1);
  // Days 19000 to 21999 run from January 2022 to March 2030, so the leap days of 2024 and 2028 are
  // crossed. ASSERT stops at the first mismatch instead of reporting thousands.
  for (int64_t d = 19000; d < 22000; ++d) ASSERT_EQ(DaysFromCivil(CivilFromDays(d)), d);
  // Weekdays count from Monday as 0, so Friday is 4 and Sunday 6.
  EXPECT_EQ(Weekday({2026, 12, 25}), 4);  // a Friday
  EXPECT_EQ(Weekday({2026, 1, 1}), 3);    // a Thursday
  EXPECT_EQ(Weekday({2026, 12, 27}), 6);  // a Sunday
}

TEST(DailyRule, EveryPoemOnceInEachCycleAndTheLevelByWeekday) {
  for (size_t n : {size_t{1}, size_t{2}, size_t{7}, size_t{286}}) {
    const int64_t start = DaysFromCivil(kDailyEpoch);
    // Cycle -1 lies wholly before the epoch: with n = 7 it covers the seven days up to the eve of
    // kDailyEpoch, where a plain signed remainder would go negative.
    for (int64_t cycle : {-1, 0, 3}) {
      std::set<size_t> seen;
      for (int64_t i = 0; i < static_cast<int64_t>(n); ++i) {
        const CivilDate day = CivilFromDays(start + cycle * static_cast<int64_t>(n) + i);
        std::optional<DailyPick> p = PickDaily(day, n);
        ASSERT_TRUE(p);
        ASSERT_LT(p->index, n);
        seen.insert(p->index);
        // Indexed from Monday: Monday and Tuesday give level 0, Wednesday to Friday 1, the weekend
        // 2.
        static constexpr int kLevel[7] = {0, 0, 1, 1, 1, 2, 2};
        EXPECT_EQ(p->level, kLevel[Weekday(day)]) << FormatCivilDate(day);
      }
      // n days whose indexes are all below n and all different must have used each index exactly
      // once.
      EXPECT_EQ(seen.size(), n) << "n=" << n << " cycle=" << cycle;
    }
  }
  // An empty catalogue has no pick at all, so callers must test the optional.
  EXPECT_FALSE(PickDaily({2026, 12, 25}, 0));
}

TEST(DailyRule, TheOrderIsShuffledNotTheLibraryOrder) {
  const std::vector<size_t> order = DailyOrder(286);
  // Counts poems left at their own position. The library order would score 286, while a random
  // shuffle leaves about one in place, so a limit of 10 leaves ample room.
  int inPlace = 0;
  for (size_t i = 0; i < order.size(); ++i) inPlace += order[i] == i;
  EXPECT_LT(inPlace, 10);
  EXPECT_EQ(DailyOrder(286), order);  // the same on every call
}

// The game's own library: these days give these poems on every device and on the service.
TEST(DailyRule, TheGamesDaysGiveTheirPoems) {
  const std::vector<CataloguePoem> cat = DailyCatalogue(GameLibrary());
  // The order is made from the catalogue's size, so with another count the titles below would not
  // be a fair check.
  ASSERT_EQ(cat.size(), 286u);
  struct Case {
    CivilDate date;
    const char* title;
    int level;
  };
  const Case cases[] = {
      {{2026, 1, 1}, "初夏睡起", 1},
      {{2026, 12, 25}, "絕句·古木陰中系短篷", 1},
      {{2026, 12, 26}, "楓橋夜泊", 2},
      {{2026, 12, 28}, "春思", 0},
      {{2027, 10, 14}, "渭川田家", 1},
      {{2025, 12, 31}, "春夜", 1},
  };
  for (const Case& c : cases) {
    std::optional<DailyPick> p = PickDaily(c.date, cat.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(cat[p->index].title, c.title) << FormatCivilDate(c.date);
    EXPECT_EQ(p->level, c.level) << FormatCivilDate(c.date);
  }
}

// One moment is two dates on either side of the date line; each player gets the poem of
// the date on their own calendar.
TEST(DailyRule, FollowsTheLocalDateInEveryTimeZone) {
  // The value is copied into a string before setenv runs, since the pointer from getenv may not
  // survive a change to the variable.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  const int64_t moment = (DaysFromCivil({2026, 12, 25}) * 86400) + 11 * 3600;  // 11:00 UTC
  struct Case {
    const char* tz;
    CivilDate date;
  };
  // The sign in a POSIX TZ string is the reverse of the usual one: "<+14>-14" is fourteen hours
  // ahead of UTC, and "CST-8" eight hours ahead, where the moment is 19:00 on the same date.
  const Case cases[] = {
      {"UTC0", {2026, 12, 25}},
      {"<+14>-14", {2026, 12, 26}},  // 01:00 the next day
      {"<-12>12", {2026, 12, 24}},   // 23:00 the day before
      {"CST-8", {2026, 12, 25}},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // The C library takes up the new TZ value here, before LocalDate converts the moment.
    tzset();
    const CivilDate local = LocalDate(moment);
    EXPECT_EQ(local, c.date) << c.tz;
    EXPECT_EQ(PickDaily(local, 286)->index, PickDaily(c.date, 286)->index) << c.tz;
  }
  // The zone belongs to the whole process, so it is put back for later tests; a variable that was
  // not set is removed again, not left as an empty string.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace pt
