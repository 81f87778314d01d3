#include "online/leaderboard.h"

#include <charconv>
#include <limits>

#include "core/settings.h"

namespace pt {

std::string ServiceUrl(const char* path) { return AppSettings::Current().serviceUrl + path; }

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = s.find(sep);
    if (at == std::string_view::npos) {
      out.push_back(s);
      return out;
    }
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
}
}  // namespace

bool ReadInt(std::string_view text, int& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

std::optional<std::vector<std::vector<Record>>> ReadRecordLists(std::string_view reply) {
  std::vector<std::vector<Record>> lists;
  if (reply.empty()) return lists;
  for (std::string_view piece : Split(reply, "&List&")) {
    std::vector<Record>& list = lists.emplace_back();
    if (piece.empty()) continue;
    for (std::string_view text : Split(piece, "&Record&")) {
      std::vector<std::string_view> f = Split(text, "|");
      if (f.size() < 4) return std::nullopt;
      Record r;
      if (!ReadInt(f[0], r.id) || !ReadInt(f[2], r.time) || !ReadInt(f[3], r.score)) return std::nullopt;
      r.playerName = std::string(f[1]);
      list.push_back(std::move(r));
    }
  }
  return lists;
}

void OrderRecords(std::vector<Record>& list) {
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[i].score < list[j].score || (list[i].score == list[j].score && list[i].time > list[j].time))
        std::swap(list[i], list[j]);
}

HttpForm RecordQuery(const std::string& p1, const std::string& p2, int level) {
  HttpForm f;
  f.AddField("P1", p1).AddField("P2", p2).AddField("level", std::to_string(level));
  return f;
}

std::vector<Record> MenuBoard(const HttpRequest& request) {
  std::vector<Record> board;
  if (!request.ok()) return board;
  auto lists = ReadRecordLists(request.text());
  if (!lists) return board;
  for (auto& l : *lists)
    for (auto& r : l) board.push_back(std::move(r));
  OrderRecords(board);
  return board;
}

GameBoards ReadGameBoards(const HttpRequest& request, bool sameTitle) {
  GameBoards b;
  if (!request.ok()) return b;
  auto lists = ReadRecordLists(request.text());
  if (!lists) return b;
  b.one.emplace();
  b.two.emplace();
  for (size_t p = 0; p < lists->size(); ++p) {
    std::vector<Record>& into = p == 0 ? *b.one : *b.two;
    for (auto& r : (*lists)[p]) into.push_back(std::move(r));
  }
  OrderRecords(*b.one);
  if (sameTitle)
    b.two = b.one;
  else
    OrderRecords(*b.two);
  return b;
}

HttpForm RecordUpload(const std::string& poem, const Record& r) {
  HttpForm f;
  if (r.id >= 0) f.AddField("id", std::to_string(r.id));
  f.AddField("poem", poem)
      .AddField("time", std::to_string(r.time))
      .AddField("score", std::to_string(r.score))
      .AddField("playerName", r.playerName)
      .AddField("level", std::to_string(r.level));
  return f;
}

}  // namespace pt
