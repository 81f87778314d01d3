#pragma once
// The next right move on a board, as a player who knows the answer would make it: used by
// the autoplayer, the tests and the benchmarks.
#include "game/game_controller.h"
#include "game/items.h"

namespace pt {

struct RightMove {
  itemController* tile = nullptr;  // null: no move is left
  ItemSlotController* to = nullptr;
  explicit operator bool() const { return tile != nullptr; }
};

// The first answer slot not holding its character, with the tile to drag there: from the
// selection row first, else a loose tile further along the answer row.
RightMove NextRightMove(const PlayerBoard& b);

}  // namespace pt
