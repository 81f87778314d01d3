// Upload forms: any body either is refused or gives a record whose reply text reads back
// back, through the game's reader, as exactly that record; a daily upload is taken only for
// its date's poem and level.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "form.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<pts::Form> form = pts::ParseForm(body, &error);
  if (!form) {
    if (error.empty()) std::abort();
    return 0;
  }
  // The daily board's checks are an upload's and more: what they take is the date's own poem
  // and level, on a date a day at most from the server's.
  static const pts::Titles kCatalogue = {"靜夜思", "春曉", "A", "B", "A"};
  constexpr pt::CivilDate kToday{2026, 12, 25};
  std::variant<pts::Upload, pts::Refusal> daily = pts::CheckDailyUpload(*form, kCatalogue, kToday);
  if (const auto* d = std::get_if<pts::Upload>(&daily)) {
    const std::optional<pt::CivilDate> day = pt::ParseCivilDate(d->day);
    if (!day) std::abort();
    const int64_t away = pt::DaysFromCivil(*day) - pt::DaysFromCivil(kToday);
    const std::optional<pt::DailyPick> pick = pt::PickDaily(*day, kCatalogue.catalogue().size());
    if (away < -1 || away > 1 || !pick || kCatalogue.catalogue()[pick->index] != d->poem || pick->level != d->level) std::abort();
    if (!std::holds_alternative<pts::Upload>(pts::CheckUpload(*form, kCatalogue))) std::abort();
  } else if (const std::string& why = std::get<pts::Refusal>(daily).reason; why.empty() || why.find('\n') != std::string::npos) {
    std::abort();
  }
  // Any decoded title is known, so the name and number checks are what decide.
  pts::Titles titles;
  if (auto poem = form->Get("poem")) titles.insert(*poem);
  std::variant<pts::Upload, pts::Refusal> r = pts::CheckUpload(*form, titles);
  if (auto* refusal = std::get_if<pts::Refusal>(&r)) {
    if (refusal->reason.empty() || refusal->reason.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const pts::Upload& u = std::get<pts::Upload>(r);
  if (u.level < 0 || u.level > 2 || u.score < 0 || u.score > 100 || u.time < 0 || u.time > pts::kMaxTime) std::abort();
  // What the service would write, the game's own reader reads back as this record alone.
  const std::string text = pt::WriteBoard({{42, u.playerName, u.time, u.score}});
  const auto lists = pt::ReadRecordLists(text);
  if (!lists || lists->size() != 1 || (*lists)[0].size() != 1) std::abort();
  const pt::Record& back = (*lists)[0][0];
  if (back.id != 42 || back.playerName != u.playerName || back.time != u.time || back.score != u.score) std::abort();
  return 0;
}
