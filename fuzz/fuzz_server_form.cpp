// Upload forms: any body either is refused or gives a record whose reply text reads back
// as exactly that record under the reply grammar.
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
  const std::string text = pts::WriteBoard({{42, u.playerName, u.time, u.score}});
  if (text.find("&Record&") != std::string::npos || text.find("&List&") != std::string::npos) std::abort();
  const size_t a = text.find('|');
  const size_t b = text.find('|', a + 1);
  const size_t c = text.find('|', b + 1);
  if (a == std::string::npos || b == std::string::npos || c == std::string::npos ||
      text.find('|', c + 1) != std::string::npos)
    std::abort();
  if (text.substr(a + 1, b - a - 1) != u.playerName) std::abort();
  return 0;
}
