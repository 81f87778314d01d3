// The game controller's tiles and slots: which board a slot is on, the slot looks, the
// selection of two slots and the check of a filled answer row.
#include "game/game_controller.h"

#include <algorithm>

#include "core/audio_controller.h"
#include "game/game_text.h"
#include "game/items.h"
#include "poems/poem_text.h"
#include "platform/engine.h"
#include "text/utf.h"

namespace pt {

namespace {

bool Contains(const std::vector<ItemSlotController*>& list, const ItemSlotController* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Finds the board by searching its current rows, so a slot from a part already cleared belongs to
// no board and gives null.
PlayerBoard* GameController::BoardOf(const ItemSlotController* slot) {
  if (!slot) return nullptr;
  if (Contains(player1_.CheckList, slot) || Contains(player1_.SelectList, slot)) return &player1_;
  if (Contains(player2_.CheckList, slot) || Contains(player2_.SelectList, slot)) return &player2_;
  return nullptr;
}

bool GameController::IsOnFinishedBoard(const ItemSlotController* slot) {
  PlayerBoard* b = BoardOf(slot);
  return b && b->isComplete;
}

// Sets every part of the look each time, so choosing a slot marked wrong also hides its wrong
// mark.
void GameController::SetSlotLook(ItemSlotController* slot, SlotLook look) {
  if (!slot) return;
  if (Image* frame = slot->frame) {
    frame->color = look == SlotLook::Selected ? selectedClr : look == SlotLook::Wrong ? wrongClr : ansObjnormalClr;
    frame->border = look == SlotLook::Selected ? slot->selectedFrameBorder : slot->frameBorder;
  }
  if (slot->wrongMark) slot->wrongMark->SetShown(look == SlotLook::Wrong);
}

// Choosing a selected slot again releases it. The second slot chosen triggers the swap within the
// same call, so a full pair does not outlast it. Two empty slots are just released.
void GameController::OnSelect(ItemSlotController* item) {
  PlayerBoard* b = BoardOf(item);
  if (!b || b->isComplete) return;
  if (b == &player1_) engine().Log("select " + item->element()->name());
  if (item == b->Slot1) {
    b->Slot1 = nullptr;
    SetSlotLook(item, SlotLook::Normal);
  } else if (item == b->Slot2) {
    b->Slot2 = nullptr;
    SetSlotLook(item, SlotLook::Normal);
  } else if (!b->Slot1) {
    b->Slot1 = item;
    SetSlotLook(item, SlotLook::Selected);
  } else if (!b->Slot2) {
    b->Slot2 = item;
    SetSlotLook(item, SlotLook::Selected);
  }
  for (PlayerBoard* board : {&player1_, &player2_}) {
    if (!board->Slot1 || !board->Slot2) continue;
    // Checks below may set up the next part and replace the rows: keep the pair here.
    ItemSlotController* s1 = board->Slot1.Get();
    ItemSlotController* s2 = board->Slot2.Get();
    // Both tiles are read before either moves; after the first move, one slot would hold two
    // tiles.
    itemController* a = s1->Tile();
    itemController* t = s2->Tile();
    SetSlotLook(s2, SlotLook::Normal);
    SetSlotLook(s1, SlotLook::Normal);
    if (a || t) {
      if (a) a->SwitchParent(s2->element());
      if (t) t->SwitchParent(s1->element());
      OnCheck(s1);
      OnCheck(s2);
    }
    board->Slot1 = nullptr;
    board->Slot2 = nullptr;
  }
}

// Judges an answer row once it is full. A slot of a selection row matches no board here and only
// gets the sound.
void GameController::OnCheck(ItemSlotController* item) {
  PlayerBoard* b = nullptr;
  if (Contains(player1_.CheckList, item))
    b = &player1_;
  else if (nowPlayer >= 2 && Contains(player2_.CheckList, item))
    b = &player2_;
  if (b && b->isComplete) return;  // its time and faults are final
  PlaySound(kTileSound);
  if (!b) return;

  // Stops at the first gap, so with slots 0, 1 and 3 filled the count is 2. A count equal to the
  // row's length means that the row is full.
  size_t count = 0;
  while (count < b->CheckList.size() && b->CheckList[count]->Tile()) ++count;
  engine().Log("filled " + std::to_string(count));
  if (count < b->CheckList.size()) return;

  size_t right = 0;
  for (size_t i = 0; i < b->CheckList.size(); ++i) {
    ItemSlotController* slot = b->CheckList[i];
    itemController* tile = slot->Tile();
    // Compares the characters shown, not textNO, so two tiles with the same character are
    // interchangeable and a decoy can be right too.
    const bool same = tile->TxtObj && i < b->myAns.size() && ToU16(tile->TxtObj->text) == std::u16string(1, b->myAns[i]);
    if (same) {
      ++right;
      if (!slot->isLock) SetSlotLook(slot, SlotLook::Normal);
    } else {
      b->isWrong = true;
      if (!slot->isLock) SetSlotLook(slot, SlotLook::Wrong);
    }
  }
  if (right != b->myAns.size()) return;

  // Moved on before the calls below: ShowSolved takes it as the number of parts solved, and
  // BuildPart as the index of the next one.
  ++b->nowPoemPart;
  // Has to read isWrong before it is reset at the end.
  b->partsFirstTry.push_back(!b->isWrong);
  ShowSolved(*b);
  if (b->nowPoemPart < b->totalPoemPart) {
    StartTask(b == &player1_ ? LoadingPlayer1PoemContent() : LoadingPlayer2PoemContent());
  } else {
    b->isComplete = true;
    b->gameTime = gameTime + b->hintPenalty;
  }
  // Wrong counts parts and not attempts: a part filled wrongly three times before it is solved
  // adds 1.
  if (b->isWrong) {
    b->isWrong = false;
    ++b->Wrong;
  }
}

// Shows the solved lines up to nowPoemPart. SolvedTxt may be cut to its last few lines, while
// FinishedPoemTxt gets them all in pairs.
void GameController::ShowSolved(PlayerBoard& b) {
  // The placement click is cut short: a solved row has a sound of its own.
  StopSound();
  PlaySound(kSolvedSound);
  if (b.SolvedMark) {
    if (auto* p = b.SolvedMark->GetComponent<Panel>()) p->alpha = 1;
    b.SolvedMark->SetShown(true);
  }
  auto join = [](const std::vector<std::u16string>& lines, size_t keep) {
    std::u16string text;
    // Keeps the end of the list: of 6 lines with keep at 4, the loop starts at index 2.
    for (size_t i = lines.size() > keep ? lines.size() - keep : 0; i < lines.size(); ++i)
      text += (text.empty() ? u"" : u"\n") + lines[i];
    return ToU8(text);
  };
  const std::vector<std::u16string> lines = SolvedLines(b.poemText, b.poemData, b.nowPoemPart, b.solvedTxtPaired);
  // A line limit of zero or less shows all the lines.
  SetText(b.SolvedTxt, join(lines, b.solvedTxtLines > 0 ? static_cast<size_t>(b.solvedTxtLines) : lines.size()));
  if (b.FinishedPoemTxt) {
    const std::vector<std::u16string> paired = SolvedLines(b.poemText, b.poemData, b.nowPoemPart, true);
    SetText(b.FinishedPoemTxt, join(paired, paired.size()));
  }
}

}  // namespace pt
