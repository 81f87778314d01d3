#include "records.h"

#include <charconv>

#include "online/name_filter.h"

namespace pts {

namespace {

// Number of code points, or -1 when s is not valid UTF-8 (overlong forms, surrogates and
// values past U+10FFFF are invalid).
int CountCodePoints(std::string_view s) {
  int count = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) { len = 1; cp = c; }
    else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return -1;
    if (i + len > s.size()) return -1;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (n & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += len;
    ++count;
  }
  return count;
}

bool BreaksGrammar(std::string_view name) {
  return name.find('|') != std::string_view::npos || name.find("&Record&") != std::string_view::npos ||
         name.find("&List&") != std::string_view::npos;
}

}  // namespace

std::optional<int> ParseInt(std::string_view s, int lo, int hi) {
  if (s.empty() || s.size() > 11) return std::nullopt;
  const size_t digits = s[0] == '-' ? 1 : 0;
  if (digits == s.size()) return std::nullopt;
  for (size_t i = digits; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "playerName is empty";
  const int n = CountCodePoints(name);
  if (n < 0) return "playerName is not valid UTF-8";
  if (n > kMaxNameCodePoints) return "playerName is longer than 16 characters";
  if (pt::WordInVaild(name)) return "playerName holds a forbidden word, symbol or control character";
  return std::nullopt;
}

std::variant<Upload, Refusal> CheckUpload(const Form& form, const Titles& titles) {
  for (const char* field : {"poem", "time", "score", "playerName", "level"})
    if (!form.Get(field)) return Refusal{std::string("missing field ") + field};
  Upload u;
  u.poem = *form.Get("poem");
  if (!titles.contains(u.poem)) return Refusal{"poem is not a known title"};
  const std::optional<int> level = ParseInt(*form.Get("level"), 0, 2);
  if (!level) return Refusal{"level must be 0, 1 or 2"};
  const std::optional<int> score = ParseInt(*form.Get("score"), 0, 100);
  if (!score) return Refusal{"score must be an integer from 0 to 100"};
  const std::optional<int> time = ParseInt(*form.Get("time"), 0, kMaxTime);
  if (!time) return Refusal{"time must be an integer from 0 to 86400"};
  u.level = *level;
  u.score = *score;
  u.time = *time;
  u.playerName = *form.Get("playerName");
  if (std::optional<std::string> problem = NameProblem(u.playerName)) return Refusal{*problem};
  if (std::optional<std::string> id = form.Get("id")) {
    // Kept for audits only; bounded so it cannot bloat a row.
    if (id->size() > 32 || CountCodePoints(*id) < 0) return Refusal{"id is longer than 32 bytes or not UTF-8"};
    u.clientId = std::move(*id);
  }
  return u;
}

std::string WriteBoard(const std::vector<BoardEntry>& board) {
  std::string out;
  for (const BoardEntry& e : board) {
    if (e.playerName.empty() || BreaksGrammar(e.playerName)) continue;
    if (!out.empty()) out += "&Record&";
    out += std::to_string(e.id);
    out += '|';
    out += e.playerName;
    out += '|';
    out += std::to_string(e.time);
    out += '|';
    out += std::to_string(e.score);
  }
  return out;
}

std::string WriteQueryReply(bool sameTitle, const std::string& list1, const std::string& list2) {
  if (sameTitle) return list1;
  return list1 + "&List&" + list2;
}

}  // namespace pts
