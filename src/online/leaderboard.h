#pragma once
// The leaderboard query and upload as the game sends them, and how the game orders and
// reads the boards (the reply grammar itself is in poems/wire.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "poems/record.h"
#include "poems/wire.h"

namespace pt {

// The service's base address (a setting) followed by path.
std::string ServiceUrl(const char* path);

// Highest score first, then shortest time: the exchange sort both readers use.
void OrderRecords(std::vector<Record>& list);

// The form of the query: P1, P2, level.
HttpForm RecordQuery(const std::string& p1, const std::string& p2, int level);

// The menu's reading: all lists merged in reply order, then ordered. A failed request or
// a reply that breaks the grammar gives an empty board.
std::vector<Record> MenuBoard(const HttpRequest& request);

// The game's reading: the boards of player 1 and player 2, both unset after a failed
// request or a reply that breaks the grammar. Equal titles give player 2 player 1's list.
struct GameBoards {
  std::optional<std::vector<Record>> one, two;
};
GameBoards ReadGameBoards(const HttpRequest& request, bool sameTitle);

// Whether a stands above b on a board: a higher score, or the same score in a shorter time.
bool Beats(const Record& a, const Record& b);

// The place (from 1) r takes on a board ordered best first: after every entry it does not
// beat (one that beats it, or equals it in score and time).
int RankOnBoard(const std::vector<Record>& board, const Record& r);

// The rows the service lists of a board, its best.
inline constexpr size_t kBoardRows = 10;

// The board ordered best first with r put in at its place, as the service lists it once r
// is up: after every entry r does not beat (the earlier of equal rows stays first), and no
// longer than kBoardRows rows once r has pushed one out.
std::vector<Record> BoardWith(std::vector<Record> board, const Record& r);

// The form of an upload: id (only when 0 or more), poem, time, score, playerName, level.
HttpForm RecordUpload(const std::string& poem, const Record& r);

// The daily board of a date ("YYYY-MM-DD"): the query's form, and an upload's (the upload's
// fields, then the date).
HttpForm DailyBoardQuery(const std::string& date);
HttpForm DailyRecordUpload(const std::string& date, const std::string& poem, const Record& r);
// The daily board read from a reply: its one list, ordered; nothing after a failed request or
// a reply that breaks the grammar.
std::optional<std::vector<Record>> ReadDailyBoard(const HttpRequest& request);

// Whether r takes a place on a board ordered best first: above 50% correct, and either the board
// has room or r beats an entry (*beats is then that entry's position, else -1).
bool QualifiesOnBoard(const std::vector<Record>& board, const Record& r, int* beats);

}  // namespace pt
