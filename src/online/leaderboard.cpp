/*
 * Builds the forms sent to the service and turns its replies into ordered boards. The readers
 * share one path: check the request, parse it with ReadRecordLists, gather the records and sort
 * them with OrderRecords. Ranking, insertion and qualifying all compare through Beats and rely on
 * that order.
 */
#include "online/leaderboard.h"

#include <algorithm>

#include "core/settings.h"

namespace pt {

std::string ServiceUrl(const char* path) { return AppSettings::Current().serviceUrl + path; }

// After pass i, place i holds the best of what was left. Score/time 80/30, 90/50, 80/20 becomes
// 90/50, 80/30, 80/20 in the first pass and 90/50, 80/20, 80/30 in the second.
void OrderRecords(std::vector<Record>& list) {
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[i].score < list[j].score || (list[i].score == list[j].score && list[i].time > list[j].time))
        std::swap(list[i], list[j]);
}

HttpForm RecordQuery(const std::string& p1, const std::string& p2, int level) {
  HttpForm f;
  f.AddField(kFieldP1, p1).AddField(kFieldP2, p2).AddField(kFieldLevel, std::to_string(level));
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
    // The first list is player 1's; all later ones go to player 2.
    std::vector<Record>& into = p == 0 ? *b.one : *b.two;
    for (auto& r : (*lists)[p]) into.push_back(std::move(r));
  }
  OrderRecords(*b.one);
  // With equal titles, player 1's sorted board replaces whatever the later lists gave player 2.
  if (sameTitle)
    b.two = b.one;
  else
    OrderRecords(*b.two);
  return b;
}

bool Beats(const Record& a, const Record& b) { return a.score > b.score || (a.score == b.score && a.time < b.time); }

// On 90/40, 80/30, 80/50 a record of 80/30 beats only the last entry, so it takes place 3, behind
// its equal.
int RankOnBoard(const std::vector<Record>& board, const Record& r) {
  int place = 1;
  for (const Record& e : board)
    if (!Beats(r, e)) ++place;
  return place;
}

std::vector<Record> BoardWith(std::vector<Record> board, const Record& r) {
  // If r beats no entry, the search gives end() and r goes last; on a board already holding
  // kBoardRows rows, r is then the one popped off.
  const auto at = std::find_if(board.begin(), board.end(), [&r](const Record& e) { return Beats(r, e); });
  board.insert(at, r);
  if (board.size() > kBoardRows) board.pop_back();
  return board;
}

HttpForm RecordUpload(const std::string& poem, const Record& r) {
  HttpForm f;
  if (r.id >= 0) f.AddField(kFieldId, std::to_string(r.id));
  f.AddField(kFieldPoem, poem)
      .AddField(kFieldTime, std::to_string(r.time))
      .AddField(kFieldScore, std::to_string(r.score))
      .AddField(kFieldPlayerName, r.playerName)
      .AddField(kFieldLevel, std::to_string(r.level));
  return f;
}

HttpForm DailyBoardQuery(const std::string& date) {
  HttpForm f;
  f.AddField(kFieldDate, date);
  return f;
}

HttpForm DailyRecordUpload(const std::string& date, const std::string& poem, const Record& r) {
  return RecordUpload(poem, r).AddField(kFieldDate, date);
}

std::optional<std::vector<Record>> ReadDailyBoard(const HttpRequest& request) {
  if (!request.ok()) return std::nullopt;
  auto lists = ReadRecordLists(request.text());
  if (!lists) return std::nullopt;
  std::vector<Record> board;
  for (auto& l : *lists)
    for (auto& r : l) board.push_back(std::move(r));
  OrderRecords(board);
  return board;
}

bool QualifiesOnBoard(const std::vector<Record>& board, const Record& r, int* beats) {
  *beats = -1;
  // A score of 50 is refused even on an empty board; 51 is the lowest that can enter.
  if (r.score < 51) return false;
  if (board.size() < kBoardRows) return true;
  // On a full board the first entry beaten is the place r would take, so the scan stops there.
  for (size_t i = 0; i < board.size(); ++i) {
    if (Beats(r, board[i])) {
      *beats = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace pt
