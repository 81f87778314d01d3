#pragma once
// The leaderboard's wire protocol, both ends: the paths and form fields the game sends,
// and the reply grammar the service writes and the game reads.
//
//   reply  = list *("&List&" list)      one list per title asked for, in order
//   list   = "" | record *("&Record&" record)
//   record = id "|" playerName "|" time "|" score
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poems/record.h"

namespace pt {

inline constexpr const char* kRecordQueryPath = "/App/GetRecord_Game.php";
inline constexpr const char* kRecordUploadPath = "/App/UploadRecord.php";
inline constexpr const char* kVersionPath = "/App/Version.php";
// The daily board: one board a date, for that date's poem and level (poems/daily.h). The
// query sends kFieldDate and is answered with one list; the upload sends the upload's fields
// and kFieldDate.
inline constexpr const char* kDailyQueryPath = "/App/GetDailyRecord.php";
inline constexpr const char* kDailyUploadPath = "/App/UploadDailyRecord.php";

// Form fields of the query.
inline constexpr const char* kFieldP1 = "P1";
inline constexpr const char* kFieldP2 = "P2";
inline constexpr const char* kFieldLevel = "level";
// Form fields of the upload (and kFieldLevel).
inline constexpr const char* kFieldId = "id";
inline constexpr const char* kFieldPoem = "poem";
inline constexpr const char* kFieldTime = "time";
inline constexpr const char* kFieldScore = "score";
inline constexpr const char* kFieldPlayerName = "playerName";
// The daily board's date, "YYYY-MM-DD" (the player's local date).
inline constexpr const char* kFieldDate = "date";

inline constexpr std::string_view kFieldSeparator = "|";
inline constexpr std::string_view kRecordSeparator = "&Record&";
inline constexpr std::string_view kListSeparator = "&List&";

// One row of a board as the service writes it (ids are the database's, 64 bits).
struct BoardRow {
  int64_t id = 0;
  std::string playerName;
  int time = 0;
  int score = 0;
};

// True when a name would change the reply's structure if written into it.
bool BreaksReplyGrammar(std::string_view playerName);

// The service's side. One board as a list; a row whose name is empty or would break the
// grammar (stored before the filter, or by hand) is left out.
std::string WriteBoard(const std::vector<BoardRow>& board);
// The query reply from the two boards' lists: one list when the titles are equal, two
// pieces joined by "&List&" otherwise (an empty piece for a board without records).
std::string WriteQueryReply(bool sameTitle, const std::string& list1, const std::string& list2);

// The game's side. The lists of a reply in reply order, or nothing when the reply breaks
// the grammar. The empty reply has no lists; an empty list piece is an empty list (the
// service sends one for a poem without records), so later lists keep their places.
// Numbers are read leniently (ParseReplyNumber); fields after the fourth are ignored.
std::optional<std::vector<std::vector<Record>>> ReadRecordLists(std::string_view reply);

}  // namespace pt
