/*
 * Turns a date into the day's poem and level with integer arithmetic on day numbers. PickDaily
 * measures the distance from kDailyEpoch, wraps it into the catalogue's size and looks that
 * position up in DailyOrder's shuffle. The index it returns counts entries of DailyCatalogue, so n
 * has to be that list's size. Parsing and the weekday rest on the same date conversions.
 */
#include "poems/daily.h"

#include <ctime>

#include "poems/poem_library.h"
#include "text/strings.h"

namespace pt {

// Howard Hinnant's civil-date algorithms.
int64_t DaysFromCivil(const CivilDate& d) {
  // Years run from March here, which puts the leap day last. For 2026-01-01 y is 2025, era 5, yoe
  // 25, mp 10, doy 306 and doe 9437, giving 730485 + 9437 - 719468 = 20454.
  const int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (d.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  // Division truncates toward zero, so a negative z is first moved down by 146096 to land in the
  // era below.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::optional<CivilDate> ParseCivilDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Checking digits first keeps signs and spaces, as in "+1", from reaching ParseNumber.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  CivilDate d;
  if (!ParseNumber(s.substr(0, 4), d.year) || !ParseNumber(s.substr(5, 2), d.month) ||
      !ParseNumber(s.substr(8, 2), d.day))
    return std::nullopt;
  if (d.year < 2000 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  // A day past the month's end comes back as another date.
  if (!(CivilFromDays(DaysFromCivil(d)) == d)) return std::nullopt;
  return d;
}

std::string FormatCivilDate(const CivilDate& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

int Weekday(const CivilDate& d) {
  // 1970-01-01 was a Thursday (3 counting from Monday).
  const int64_t w = (DaysFromCivil(d) + 3) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

CivilDate LocalDate(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return CivilFromDays(unixSeconds / 86400);
  return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::vector<CataloguePoem> DailyCatalogue(const LibraryTables& tables) {
  std::vector<CataloguePoem> out;
  if (!tables.poemName) return out;
  for (size_t t = 0; t < tables.poemName->size(); ++t) {
    const std::vector<PoemTitle> titles = PoemTitles((*tables.poemName)[t]);
    // p counts untitled entries too, so poemNo stays the index within the theme although out skips
    // them.
    for (size_t p = 0; p < titles.size(); ++p)
      if (!titles[p].title.empty()) out.push_back({static_cast<int>(t), static_cast<int>(p), titles[p].title});
  }
  return out;
}

namespace {
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
}  // namespace

std::vector<size_t> DailyOrder(size_t n) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  uint64_t state = kDailySeed;
  for (size_t i = n; i > 1; --i) {
    // i is one above the rule's i, so the draw is taken modulo i and swaps with slot i - 1.
    const size_t j = static_cast<size_t>(SplitMix64(state) % i);
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

std::optional<DailyPick> PickDaily(const CivilDate& date, size_t n) {
  if (n == 0) return std::nullopt;
  const int64_t d = DaysFromCivil(date) - DaysFromCivil(kDailyEpoch);
  const int64_t size = static_cast<int64_t>(n);
  int64_t pos = d % size;
  // The remainder takes the sign of d: 2025-12-31 with n = 10 gives d = -1, pos = -1, then 9.
  if (pos < 0) pos += size;
  DailyPick pick;
  // The whole order depends on n, so adding one poem can change the picks of past days too.
  pick.index = DailyOrder(n)[static_cast<size_t>(pos)];
  static constexpr int kLevelByWeekday[7] = {0, 0, 1, 1, 1, 2, 2};
  pick.level = kLevelByWeekday[Weekday(date)];
  return pick;
}

}  // namespace pt
