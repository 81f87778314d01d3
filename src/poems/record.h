#pragma once
#include <cstdint>
#include <string>

namespace pt {

// One leaderboard entry.
struct Record {
  int64_t id = 0;  // the service's record id (64 bits, as its database keeps them)
  std::string playerName;
  int time = 0;   // whole seconds
  int score = 0;  // percent
  int level = 0;
};

}  // namespace pt
