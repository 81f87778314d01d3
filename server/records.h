#pragma once
// What the service stores and answers: uploads, stored records and the reply text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "form.h"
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
};

// One row of a board, best first.
using BoardEntry = pt::BoardRow;

using Titles = std::unordered_set<std::string>;

struct Refusal {
  std::string reason;  // one line
};

// Checks every field of an upload form; nothing about the client is trusted.
std::variant<Upload, Refusal> CheckUpload(const Form& form, const Titles& titles);

// Why a player name is refused, or nullopt when it is accepted.
std::optional<std::string> NameProblem(std::string_view name);

// A decimal integer in [lo, hi]: optional "-", digits only, no spaces (pt::ParseNumber).
std::optional<int> ParseInt(std::string_view s, int lo, int hi);

}  // namespace pts
