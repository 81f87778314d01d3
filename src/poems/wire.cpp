/*
 * Turns leaderboard rows into delimited reply text and parses such text back into records.
 * WriteBoard builds one list, WriteQueryReply joins two, and ReadRecordLists splits in reverse:
 * lists, then records, then fields. Names are written unescaped, so WriteBoard drops those
 * containing a separator.
 */
#include "poems/wire.h"

#include "text/strings.h"

namespace pt {

bool BreaksReplyGrammar(std::string_view name) {
  return name.find(kFieldSeparator) != std::string_view::npos || name.find(kRecordSeparator) != std::string_view::npos ||
         name.find(kListSeparator) != std::string_view::npos;
}

std::string WriteBoard(const std::vector<BoardRow>& board) {
  std::string out;
  for (const BoardRow& e : board) {
    if (e.playerName.empty() || BreaksReplyGrammar(e.playerName)) continue;
    // Testing out rather than the row index keeps skipped rows from leaving a stray separator.
    if (!out.empty()) out += kRecordSeparator;
    out += std::to_string(e.id);
    out += kFieldSeparator;
    out += e.playerName;
    out += kFieldSeparator;
    out += std::to_string(e.time);
    out += kFieldSeparator;
    out += std::to_string(e.score);
  }
  return out;
}

std::string WriteQueryReply(bool sameTitle, const std::string& list1, const std::string& list2) {
  // list2 is ignored here, so the reader gets one list, not two.
  if (sameTitle) return list1;
  std::string out = list1;
  out += kListSeparator;
  out += list2;
  return out;
}

std::optional<std::vector<std::vector<Record>>> ReadRecordLists(std::string_view reply) {
  std::vector<std::vector<Record>> lists;
  if (reply.empty()) return lists;
  for (std::string_view piece : SplitView(reply, kListSeparator)) {
    // The slot is added before the empty check, so "&List&7|Ann|30|90" gives an empty list, then
    // one record.
    std::vector<Record>& list = lists.emplace_back();
    if (piece.empty()) continue;
    for (std::string_view text : SplitView(piece, kRecordSeparator)) {
      std::vector<std::string_view> f = SplitView(text, kFieldSeparator);
      // One short record rejects the whole reply, including lists already read.
      if (f.size() < 4) return std::nullopt;
      Record r;
      if (!ParseReplyNumber(f[0], r.id) || !ParseReplyNumber(f[2], r.time) || !ParseReplyNumber(f[3], r.score))
        return std::nullopt;
      r.playerName = std::string(f[1]);
      list.push_back(std::move(r));
    }
  }
  return lists;
}

}  // namespace pt
