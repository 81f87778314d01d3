#include "game/items.h"

#include <string>

#include "game/game_controller.h"
#include "platform/engine.h"
#include "platform/utf.h"

namespace pt {

namespace {
std::string Describe(const PointerEvent& ev) {
  return "pointer " + std::to_string(ev.pointerId) + " at (" + std::to_string(static_cast<int>(ev.position.x)) + ", " +
         std::to_string(static_cast<int>(ev.position.y)) + ")";
}
}  // namespace

// ---------------------------------------------------------------- itemController

std::u16string TileText(const itemController* t) { return t && t->TxtObj ? ToU16(t->TxtObj->text) : std::u16string(); }

void itemController::Awake() { layoutRect = element(); }

void itemController::SwitchParent(Element* other) {
  parentPost = other;
  if (lifted_) return;
  element()->SetParent(other, false);
  element()->SetLocalPosition({0, 0, 0});
}

ItemSlotController* itemController::HomeSlot() const {
  return parentPost ? parentPost->GetComponent<ItemSlotController>() : nullptr;
}

void itemController::OnPointerClick(PointerEvent&) {
  GameController* gc = GameController::instate;
  ItemSlotController* home = HomeSlot();
  if (!gc || !home || isLock) return;
  gc->OnSelect(home);
}

void itemController::OnBeginDrag(PointerEvent&) {
  engine().Log("Drag");
  if (isLock) return;
  lifted_ = true;
  if (myFadeGroup) {
    myFadeGroup->alpha = 0.6f;
    myFadeGroup->takesInput = false;  // the slot under the pointer takes the drop
  }
  // Drawn above both rows while it moves.
  if (myCanvas) element()->SetParent(myCanvas->element(), true);
}

void itemController::OnDrag(PointerEvent& ev) {
  if (isLock) return;
  const float scale = myCanvas ? myCanvas->scaleFactor() : 1;
  layoutRect->anchoredPosition = layoutRect->anchoredPosition + ev.delta * (1 / scale);
  engine().Log("Draging");
}

void itemController::OnEndDrag(PointerEvent& ev) {
  if (!isLock) {
    lifted_ = false;
    if (myFadeGroup) myFadeGroup->alpha = 1;
    engine().Log("End" + std::to_string(textNO));
    if (myFadeGroup) myFadeGroup->takesInput = true;
    if (parentPost && !parentPost->destroyed()) {
      element()->SetParent(parentPost, false);
      element()->SetLocalPosition({0, 0, 0});
    }
  }
  engine().Log(Describe(ev));
}

// ---------------------------------------------------------------- ItemSlotController

void ItemSlotController::Awake() {
  RegisterCall("OnCheck", [this] { OnCheck(); });
}

Image* ItemSlotController::FrameImage() const {
  std::vector<Image*> images = element()->GetComponentsInChildren<Image>();
  return images.size() >= 2 ? images[1] : nullptr;
}

itemController* ItemSlotController::Tile() const {
  for (auto& ch : element()->children())
    if (auto* t = ch->GetComponent<itemController>()) return t;
  // A lifted tile is drawn on the canvas, the root, and is still this slot's.
  Element* root = element()->root();
  for (auto& ch : root->children())
    if (auto* t = ch->GetComponent<itemController>(); t && t->lifted() && t->parentPost == element()) return t;
  return nullptr;
}

void ItemSlotController::OnPointerClick(PointerEvent&) {
  if (GameController* gc = GameController::instate; gc && !isLock) gc->OnSelect(this);
}

void ItemSlotController::OnDrop(PointerEvent& ev) {
  if (!ev.pointerDrag || isLock) return;
  auto* dragged = ev.pointerDrag->GetComponent<itemController>();
  if (!dragged || dragged->isLock) return;
  if (GameController* gc = GameController::instate) {
    // A finished board takes no moves, and a tile stays on its own board.
    if (gc->IsOnFinishedBoard(this)) return;
    ItemSlotController* from = dragged->HomeSlot();
    if (from && gc->BoardOf(from) != gc->BoardOf(this)) return;
  }
  if (itemController* held = Tile(); held && held != dragged) held->SwitchParent(dragged->parentPost);
  dragged->SwitchParent(element());
  Invoke("OnCheck", kDropCheckDelay);
}

void ItemSlotController::OnCheck() {
  if (GameController* gc = GameController::instate) gc->OnCheck(this);
}

}  // namespace pt
