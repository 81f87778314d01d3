#pragma once
#include <string>

namespace pt {

// One leaderboard entry.
struct Record {
  int id = 0;
  std::string playerName;
  int time = 0;   // whole seconds
  int score = 0;  // percent
  int level = 0;
};

}  // namespace pt
