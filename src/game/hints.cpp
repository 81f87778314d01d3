// Hints: a right tile put in its slot, or the slot of the last move flashed, for a time
// penalty on the board.
#include "game/hints.h"

#include "core/audio_controller.h"
#include "game/game_controller.h"
#include "game/game_text.h"
#include "game/items.h"
#include "platform/engine.h"
#include "platform/task.h"

namespace pt {

// Plays the move through without touching a tile: the target slot is taken to hold the moved tile,
// and the tile's home slot whatever the target held. An empty slot reads as empty text and so
// gives false.
bool FinishesPart(const PlayerBoard& b, const RightMove& m) {
  if (!m) return false;
  const ItemSlotController* from = m.tile->HomeSlot();
  for (size_t i = 0; i < b.CheckList.size() && i < b.myAns.size(); ++i) {
    const ItemSlotController* slot = b.CheckList[i];
    const itemController* held = slot == m.to ? m.tile : slot == from ? m.to->Tile() : slot->Tile();
    if (TileText(held) != std::u16string(1, b.myAns[i])) return false;
  }
  return true;
}

namespace {
// Drops the fraction: 10.9 becomes "10".
std::string Seconds(float s) { return std::to_string(static_cast<int>(s)); }
}  // namespace

std::string HintPenaltyText(float seconds, bool english) {
  return "+" + Seconds(seconds) + (english ? " s" : " 秒");
}

std::string HintsUsedText(int hints, float seconds, bool english) {
  if (english)
    return hints == 0 ? "No hints" : std::to_string(hints) + (hints == 1 ? " hint" : " hints") + " (+" + Seconds(seconds) + " s)";
  return hints == 0 ? "未用提示" : "提示 " + std::to_string(hints) + " 次（+" + Seconds(seconds) + " 秒）";
}

// With two players the clock is shared, so penalties are left out here and count only in each
// board's own finishing time.
float GameController::ClockTime() const { return gameTime + (nowPlayer < 2 ? player1_.hintPenalty : 0); }

void GameController::OnHint(PlayerBoard& b) {
  // A hint still flashing blocks the next one, so it is not charged twice. The charge comes only
  // after a move has been found.
  if (nowState != GameState::Start || isMenu || b.isComplete || b.hintFlash) return;
  const RightMove m = NextRightMove(b);
  if (!m) return;
  ++b.hintsUsed;
  b.hintPenalty += kHintPenaltySeconds;
  engine().Log("hint " + std::string(&b == &player1_ ? "1" : "2") + ": " + std::to_string(b.hintsUsed));
  ShowForAMoment(b.HintPenaltyTxt, HintPenaltyText(kHintPenaltySeconds, IsEnglish()));
  if (FinishesPart(b, m)) {
    // The last move is the player's own: the hint only shows where it goes.
    StartTask(FlashHint(b, m.to));
    return;
  }
  ClearSelection(b);
  // Read before the swap, because SwitchParent overwrites the tile's home.
  ItemSlotController* from = m.tile->HomeSlot();
  itemController* other = m.to->Tile();
  m.tile->SwitchParent(m.to->element());
  if (other && from) other->SwitchParent(from->element());
  // FinishesPart was false, so neither check can solve the part and replace the rows in between.
  OnCheck(m.to);
  if (from) OnCheck(from);
}

Task GameController::FlashHint(PlayerBoard& b, ItemSlotController* slot) {
  // The slot can be destroyed during the waits, so it is looked up again after each one.
  const Ref<ItemSlotController> ref(slot);
  b.hintFlash = ref;
  const bool wasWrong = slot->frame && slot->frame->color == wrongClr;
  for (int i = 0; i < 6; ++i) {
    if (!ref) co_return;
    SetSlotLook(ref.Get(), i % 2 == 0 ? SlotLook::Selected : SlotLook::Normal);
    co_await WaitSeconds{0.2};
  }
  b.hintFlash = nullptr;
  if (ItemSlotController* s = ref.Get()) {
    // The selection may have changed during the flash, so it is read now, and it takes precedence
    // over the earlier wrong look.
    const bool selected = s == b.Slot1.Get() || s == b.Slot2.Get();
    SetSlotLook(s, selected ? SlotLook::Selected : wasWrong ? SlotLook::Wrong : SlotLook::Normal);
  }
}

}  // namespace pt
