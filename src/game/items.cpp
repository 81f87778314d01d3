/*
 * Turns clicks and drags on tiles and slots into moves and hands them to the game controller. A
 * tile's parentPost names its home slot and stays set while a drag draws the tile on the canvas,
 * so a slot still finds a lifted tile as its own. A drop during the drag only changes parentPost,
 * and the end of the drag then places the tile there. A click moves nothing by itself: it selects
 * a slot, and the controller swaps once two are chosen.
 */
#include "game/items.h"

#include <string>

#include "game/game_controller.h"
#include "platform/engine.h"
#include "text/utf.h"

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

void itemController::OnDestroy() {
  // A shadow lifted onto the canvas by a drag is not under the tile any more.
  if (shadow && shadow->parent() != element() && !shadow->destroyed()) engine().Destroy(shadow);
  SetHover(nullptr);
}

// Keeps at most one slot glowing per tile: the previous glow goes out before the new one is lit,
// and null just puts it out.
void itemController::SetHover(ItemSlotController* slot) {
  if (hover_ == slot) return;
  if (ItemSlotController* was = hover_.Get(); was && was->dropGlow) was->dropGlow->SetShown(false);
  hover_ = slot;
  if (slot && slot->dropGlow) slot->dropGlow->SetShown(true);
}

// For a lifted tile only the new home is recorded; moving it now would pull it out from under the
// pointer, and OnEndDrag places it later.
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
  // Drawn above both rows while it moves, at a slot's size, over its shadow.
  if (myCanvas) {
    if (shadow) {
      shadow->SetParent(myCanvas->element(), true);
      shadow->SetShown(true);
    }
    element()->SetParent(myCanvas->element(), true);
  }
  // Kept before dragSize replaces it, so that OnEndDrag can restore it.
  restSize_ = layoutRect->size;
  if (dragSize.x > 0 && dragSize.y > 0) layoutRect->size = dragSize;
  if (shadow && shadow->parent() != element()) {
    shadow->size = layoutRect->size;
    shadow->anchoredPosition = layoutRect->anchoredPosition + shadowOffset;
  }
}

void itemController::OnDrag(PointerEvent& ev) {
  if (isLock) return;
  const float scale = myCanvas ? myCanvas->scaleFactor() : 1;
  // The pointer's movement is divided by the canvas scale: at scale 2, 10 pixels move the tile by
  // 5 units.
  layoutRect->anchoredPosition = layoutRect->anchoredPosition + ev.delta * (1 / scale);
  if (shadow && shadow->parent() != element()) shadow->anchoredPosition = layoutRect->anchoredPosition + shadowOffset;
  ItemSlotController* under = nullptr;
  // Climbs from the element hit to the first slot or tile. A tile stands for its home slot, so
  // pointing at an occupied slot works like pointing at an empty one.
  for (Element* e = engine().HitTest(ev.position); e && !under; e = e->parent()) {
    if (auto* s = e->GetComponent<ItemSlotController>()) under = s;
    if (auto* t = e->GetComponent<itemController>(); t && t->HomeSlot()) under = t->HomeSlot();
  }
  SetHover(under && under->Accepts(this) ? under : nullptr);
  engine().Log("Draging");
}

void itemController::OnEndDrag(PointerEvent& ev) {
  SetHover(nullptr);
  if (!isLock) {
    lifted_ = false;
    if (dragSize.x > 0 && dragSize.y > 0) layoutRect->size = restSize_;
    if (shadow && shadow->parent() != element() && !shadow->destroyed()) {
      shadow->SetShown(false);
      shadow->SetParent(element(), false);
      shadow->anchoredPosition = shadowOffset;
    }
    if (myFadeGroup) myFadeGroup->alpha = 1;
    engine().Log("End" + std::to_string(textNO));
    if (myFadeGroup) myFadeGroup->takesInput = true;
    // Without an accepted drop parentPost is still the old slot, so the tile returns there. A
    // destroyed home is passed over.
    if (parentPost && !parentPost->destroyed()) {
      element()->SetParent(parentPost, false);
      element()->SetLocalPosition({0, 0, 0});
    }
  }
  engine().Log(Describe(ev));
}

// ---------------------------------------------------------------- ItemSlotController

void ItemSlotController::Awake() {
  // The name must match the one OnDrop passes to Invoke.
  RegisterCall("OnCheck", [this] { OnCheck(); });
}

itemController* ItemSlotController::Tile() const {
  for (auto& ch : element()->children())
    if (auto* t = ch->GetComponent<itemController>()) return t;
  // A lifted tile is drawn on the canvas, the root, and is still this slot's.
  Element* root = element()->root();
  // Searches only direct children of the root, so a lifted tile is found only if myCanvas sits on
  // the root element.
  for (auto& ch : root->children())
    if (auto* t = ch->GetComponent<itemController>(); t && t->lifted() && t->parentPost == element()) return t;
  return nullptr;
}

void ItemSlotController::OnPointerClick(PointerEvent&) {
  if (GameController* gc = GameController::instate; gc && !isLock) gc->OnSelect(this);
}

// Decides both the glow and the drop, so a slot lights up by the same rule that lets it take the
// tile.
bool ItemSlotController::Accepts(const itemController* dragged) const {
  if (isLock || !dragged || dragged->isLock) return false;
  if (GameController* gc = GameController::instate) {
    // A finished board takes no moves, and a tile stays on its own board.
    if (gc->IsOnFinishedBoard(this)) return false;
    ItemSlotController* from = dragged->HomeSlot();
    if (from && gc->BoardOf(from) != gc->BoardOf(this)) return false;
  }
  return true;
}

void ItemSlotController::OnDrop(PointerEvent& ev) {
  if (!ev.pointerDrag) return;
  auto* dragged = ev.pointerDrag->GetComponent<itemController>();
  if (!Accepts(dragged)) return;
  // A held tile goes to the dragged tile's old home, which must be read before the next line
  // overwrites it. A tile dropped on its own slot finds itself here and is not swapped.
  if (itemController* held = Tile(); held && held != dragged) held->SwitchParent(dragged->parentPost);
  dragged->SwitchParent(element());
  Invoke("OnCheck", kDropCheckDelay);
}

void ItemSlotController::OnCheck() {
  if (GameController* gc = GameController::instate) gc->OnCheck(this);
}

}  // namespace pt
