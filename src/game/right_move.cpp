/*
 * Finds one move from the board as it stands and keeps no state, so a caller asks again after each
 * move.
 */
#include "game/right_move.h"

#include <string>

namespace pt {

RightMove NextRightMove(const PlayerBoard& b) {
  for (size_t i = 0; i < b.CheckList.size() && i < b.myAns.size(); ++i) {
    ItemSlotController* slot = b.CheckList[i];
    const std::u16string want(1, b.myAns[i]);
    // A loose slot with a wrong tile is treated like an empty one.
    if (slot->isLock || TileText(slot->Tile()) == want) continue;
    for (ItemSlotController* s : b.SelectList)
      if (itemController* t = s->Tile(); t && TileText(t) == want) return {t, slot};
    for (size_t j = i + 1; j < b.CheckList.size(); ++j)
      if (itemController* t = b.CheckList[j]->Tile(); t && !t->isLock && TileText(t) == want) return {t, slot};
  }
  return {};
}

}  // namespace pt
