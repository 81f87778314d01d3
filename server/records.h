#pragma once
// What the service stores and answers: uploads, stored records and the reply text.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "form.h"
#include "poems/daily.h"
#include "poems/wire.h"

namespace pts {

inline constexpr int kBoardSize = 10;
inline constexpr int kMaxNameCodePoints = 16;
inline constexpr int kMaxTime = 86400;

// An accepted upload. clientId is the "id" field exactly as sent, when sent.
struct Upload {
  std::optional<std::string> clientId;
  std::string poem;
  int level = 0;
  int time = 0;
  int score = 0;
  std::string playerName;
  // The daily board's date ("YYYY-MM-DD"); empty for the poem's own board.
  std::string day;
};

// One row of a board, best first.
using BoardEntry = pt::BoardRow;

// The known poem titles, and the catalogue the daily board is chosen from: every poem in the
// library's order, a title that two themes share counted twice, as the game counts it.
class Titles {
 public:
  Titles() = default;
  Titles(std::initializer_list<std::string> catalogue);
  explicit Titles(std::vector<std::string> catalogue);
  // Appends a poem to the catalogue.
  void insert(std::string title);
  bool contains(const std::string& title) const { return known_.contains(title); }
  // The distinct titles, in the order they first come.
  std::vector<std::string>::const_iterator begin() const { return distinct_.begin(); }
  std::vector<std::string>::const_iterator end() const { return distinct_.end(); }
  size_t size() const { return distinct_.size(); }
  bool empty() const { return distinct_.empty(); }
  const std::vector<std::string>& catalogue() const { return catalogue_; }
  friend bool operator==(const Titles& a, const Titles& b) { return a.catalogue_ == b.catalogue_; }

 private:
  std::vector<std::string> catalogue_;
  std::vector<std::string> distinct_;
  std::unordered_set<std::string> known_;
};

struct Refusal {
  std::string reason;  // one line
};

// Checks every field of an upload form; nothing about the client is trusted.
std::variant<Upload, Refusal> CheckUpload(const Form& form, const Titles& titles);

// Checks a daily board's upload: every check of CheckUpload, and a date ("YYYY-MM-DD") no
// more than a day from today (the server's UTC date; a player's local date may be a day
// either side) whose daily poem and level are the upload's.
std::variant<Upload, Refusal> CheckDailyUpload(const Form& form, const Titles& titles, const pt::CivilDate& today);

// The date field of a daily query or upload, or the refusal.
std::variant<pt::CivilDate, Refusal> DailyDate(const Form& form);

// Why a player name is refused, or nullopt when it is accepted.
std::optional<std::string> NameProblem(std::string_view name);

// A decimal integer in [lo, hi]: optional "-", digits only, no spaces (pt::ParseNumber).
std::optional<int> ParseInt(std::string_view s, int lo, int hi);

}  // namespace pts
