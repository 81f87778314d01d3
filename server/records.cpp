/*
 * Turns the text fields of a form into a checked Upload, or into a Refusal that carries one
 * reason. Checks stop at the first failure, so a form with several faults reports one.
 * CheckDailyUpload runs CheckUpload first, then ties its result to a date and sets day only once
 * the poem and level match that date's pick. Titles serves both: a set to look poems up in, and an
 * ordered catalogue for the pick to index.
 */
#include "records.h"

#include "poems/name_filter.h"
#include "text/strings.h"
#include "text/utf.h"

namespace pts {

std::optional<int> ParseInt(std::string_view s, int lo, int hi) {
  long long v = 0;
  // The range is tested on the long long, before the cast narrows it; with hi at 100, 101 gives
  // nullopt and is not clamped.
  if (!pt::ParseNumber(s, v) || v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "playerName is empty";
  if (!pt::IsValidUtf8(name)) return "playerName is not valid UTF-8";
  // Counts code points, not bytes: sixteen three-byte characters take 48 bytes and pass. The UTF-8
  // check comes first so that the count is of well-formed text.
  if (pt::CodePointCount(name) > static_cast<size_t>(kMaxNameCodePoints)) return "playerName is longer than 16 characters";
  if (pt::WordInVaild(name)) return "playerName holds a forbidden word, symbol or control character";
  return std::nullopt;
}

Titles::Titles(std::initializer_list<std::string> catalogue) {
  for (const std::string& t : catalogue) insert(t);
}

Titles::Titles(std::vector<std::string> catalogue) {
  for (std::string& t : catalogue) insert(std::move(t));
}

void Titles::insert(std::string title) {
  // Both copies are made before the move below empties title. Inserting A, B, A leaves catalogue_
  // as A, B, A and distinct_ as A, B.
  if (known_.insert(title).second) distinct_.push_back(title);
  catalogue_.push_back(std::move(title));
}

std::variant<Upload, Refusal> CheckUpload(const Form& form, const Titles& titles) {
  using namespace pt;  // the form's field names
  for (const char* field : {kFieldPoem, kFieldTime, kFieldScore, kFieldPlayerName, kFieldLevel})
    if (!form.Get(field)) return Refusal{std::string("missing field ") + field};
  Upload u;
  u.poem = *form.Get(kFieldPoem);
  if (!titles.contains(u.poem)) return Refusal{"poem is not a known title"};
  const std::optional<int> level = ParseInt(*form.Get(kFieldLevel), 0, 2);
  if (!level) return Refusal{"level must be 0, 1 or 2"};
  const std::optional<int> score = ParseInt(*form.Get(kFieldScore), 0, 100);
  if (!score) return Refusal{"score must be an integer from 0 to 100"};
  const std::optional<int> time = ParseInt(*form.Get(kFieldTime), 0, kMaxTime);
  if (!time) return Refusal{"time must be an integer from 0 to 86400"};
  u.level = *level;
  u.score = *score;
  u.time = *time;
  u.playerName = *form.Get(kFieldPlayerName);
  if (std::optional<std::string> problem = NameProblem(u.playerName)) return Refusal{*problem};
  if (std::optional<std::string> id = form.Get(kFieldId)) {
    // Kept for audits only; bounded so it cannot bloat a row.
    if (id->size() > 32 || !pt::IsValidUtf8(*id)) return Refusal{"id is longer than 32 bytes or not UTF-8"};
    // A tab or line break would forge fields and rows of the operator's listings.
    for (const char c : *id)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return Refusal{"id holds a control character"};
    u.clientId = std::move(*id);
  }
  return u;
}

std::variant<pt::CivilDate, Refusal> DailyDate(const Form& form) {
  const std::optional<std::string> text = form.Get(pt::kFieldDate);
  if (!text) return Refusal{std::string("missing field ") + pt::kFieldDate};
  const std::optional<pt::CivilDate> date = pt::ParseCivilDate(*text);
  if (!date) return Refusal{"date must be a real date written YYYY-MM-DD"};
  return *date;
}

std::variant<Upload, Refusal> CheckDailyUpload(const Form& form, const Titles& titles, const pt::CivilDate& today) {
  std::variant<Upload, Refusal> checked = CheckUpload(form, titles);
  if (std::holds_alternative<Refusal>(checked)) return checked;
  std::variant<pt::CivilDate, Refusal> date = DailyDate(form);
  if (auto* refusal = std::get_if<Refusal>(&date)) return *refusal;
  const pt::CivilDate day = std::get<pt::CivilDate>(date);
  // Day numbers let the gap cross month and year ends: against 31 December, 1 January is 1 and
  // passes, 2 January is 2 and is refused.
  const int64_t away = pt::DaysFromCivil(day) - pt::DaysFromCivil(today);
  if (away < -1 || away > 1) return Refusal{"date is more than a day from the server's date"};
  const std::optional<pt::DailyPick> pick = pt::PickDaily(day, titles.catalogue().size());
  Upload& u = std::get<Upload>(checked);
  // The index counts repeated titles, so it must be used on catalogue(), not on the distinct list.
  // Comparing titles lets a repeated one match at either of its places.
  if (!pick || titles.catalogue()[pick->index] != u.poem) return Refusal{"poem is not the daily poem of that date"};
  if (pick->level != u.level) return Refusal{"level is not the daily level of that date"};
  u.day = pt::FormatCivilDate(day);
  return checked;
}

}  // namespace pts
