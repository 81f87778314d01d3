#pragma once
// The daily poem: one poem and one level for every calendar day, the same for every player,
// from the date alone.
//
// The rule. The catalogue is every poem of the library in library order (theme by theme,
// each theme's poems in their order), N poems. Day d counts the days since 2026-01-01
// (that day is 0; days before it are negative). The catalogue is put in a fixed order once:
// a Fisher-Yates shuffle driven by SplitMix64 seeded with kDailySeed, drawing j from
// [0, i] as the 64-bit draw modulo i + 1, i from N - 1 down to 1. Day d plays the poem at
// position (d mod N, taken non-negative) of that order, so each run of N days starting at a
// multiple of N shows every poem once. The level follows the weekday: Monday and Tuesday
// easy, Wednesday to Friday normal, Saturday and Sunday hard.
//
// Both the game and the leaderboard service use this code, so they agree on the day's poem.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pt {

struct LibraryTables;

// A calendar date (proleptic Gregorian).
struct CivilDate {
  int year = 2026;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days from 1970-01-01 to the date (negative before it).
int64_t DaysFromCivil(const CivilDate& d);
CivilDate CivilFromDays(int64_t days);
// "YYYY-MM-DD" exactly, a real date in years 2000..9999; nullopt for anything else.
std::optional<CivilDate> ParseCivilDate(std::string_view s);
std::string FormatCivilDate(const CivilDate& d);
// 0 = Monday ... 6 = Sunday.
int Weekday(const CivilDate& d);
// The local calendar date of a moment (seconds since the epoch) in the time zone of the
// process (TZ); the date the player sees.
CivilDate LocalDate(int64_t unixSeconds);

inline constexpr uint64_t kDailySeed = 0x5031'7469'6c65'7321ULL;
inline constexpr CivilDate kDailyEpoch{2026, 1, 1};

// One poem of the catalogue: where it is in the library and its title.
struct CataloguePoem {
  int theme = 0;   // 0-based theme index
  int poemNo = 0;  // 0-based index within the theme
  std::string title;
};
// Every poem of the tables in library order; entries without a title are left out.
std::vector<CataloguePoem> DailyCatalogue(const LibraryTables& tables);

struct DailyPick {
  size_t index = 0;  // into the catalogue
  int level = 0;     // 0 easy, 1 normal, 2 hard
};
// The day's pick for a catalogue of n poems; nullopt when n is 0.
std::optional<DailyPick> PickDaily(const CivilDate& date, size_t n);
// The fixed order of a catalogue of n poems (position -> catalogue index).
std::vector<size_t> DailyOrder(size_t n);

}  // namespace pt
