#pragma once
// The leaderboard query: its form, the reader of its reply and the ordering of records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/record.h"
#include "platform/http.h"

namespace pt {

inline constexpr const char* kRecordQueryPath = "/App/GetRecord_Game.php";
inline constexpr const char* kRecordUploadPath = "/App/UploadRecord.php";
inline constexpr const char* kVersionPath = "/App/Version.php";

// The service's base address (a setting) followed by path.
std::string ServiceUrl(const char* path);

// A decimal integer with an optional sign and white space around it, within 32 bits.
bool ReadInt(std::string_view text, int& out);

// The lists of a reply in reply order, or nothing when the reply breaks the grammar.
// The empty reply has no lists; an empty list piece is an empty list (the service sends
// one for a poem without records), so later lists keep their places.
std::optional<std::vector<std::vector<Record>>> ReadRecordLists(std::string_view reply);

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

// The form of an upload: id (only when 0 or more), poem, time, score, playerName, level.
HttpForm RecordUpload(const std::string& poem, const Record& r);

}  // namespace pt
