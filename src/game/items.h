#pragma once
// The character tiles a player moves and the slots that hold them.
#include <string>

#include "platform/ui.h"

namespace pt {

class ItemSlotController;

// Seconds from a drop to the check of the slot it landed on.
inline constexpr double kDropCheckDelay = 0.25;

// One character tile. It lives in a slot (its home, parentPost); a drag lifts it onto the
// canvas and a drop on a slot moves it there, otherwise it returns home. While lifted it
// still belongs to its home, so a second pointer cannot put another tile there beside it.
// The game's design fixes the name itemController, lower case included.
class itemController : public ComponentOf<itemController> {
 public:
  int textNO = 0;
  Label* TxtObj = nullptr;
  Canvas* myCanvas = nullptr;
  Panel* myFadeGroup = nullptr;
  Element* parentPost = nullptr;
  bool isLock = false;
  // While dragged: drawn at dragSize (a slot's size; zero keeps its own) over shadow,
  // which is lifted with it and follows it at shadowOffset.
  Vec2 dragSize;
  Element* shadow = nullptr;
  Vec2 shadowOffset{10, -12};

  void Awake() override;
  void OnDestroy() override;
  // Makes other the tile's home and puts the tile at its origin; a lifted tile stays
  // under its pointer and goes to its new home when let go.
  void SwitchParent(Element* other);
  ItemSlotController* HomeSlot() const;
  bool lifted() const { return lifted_; }

  bool HandlesClick() const override { return true; }
  bool HandlesDrag() const override { return true; }
  void OnPointerClick(PointerEvent& ev) override;
  void OnBeginDrag(PointerEvent& ev) override;
  void OnDrag(PointerEvent& ev) override;
  void OnEndDrag(PointerEvent& ev) override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(TxtObj);
    m.Remap(myFadeGroup);
    m.Remap(shadow);
  }

 private:
  void SetHover(ItemSlotController* slot);
  Element* layoutRect = nullptr;
  bool lifted_ = false;
  Vec2 restSize_;
  Ref<ItemSlotController> hover_;  // the slot that would take the drop now; may go meanwhile
};

// The character a tile shows, as UTF-16; empty for no tile.
std::u16string TileText(const itemController* t);

// One slot of an answer row or of a selection row. It holds at most one tile, as its
// last child. Its frame shows the slot's state; wrongMark, when set, is the mark shown
// beside the colour of a wrong slot.
class ItemSlotController : public ComponentOf<ItemSlotController> {
 public:
  bool isLock = false;
  Image* frame = nullptr;  // the outline tinted for the selected and the wrong slot (may be absent)
  Element* wrongMark = nullptr;
  Element* dropGlow = nullptr;  // shown while a dragged tile would land here
  float frameBorder = 4;          // outline of a normal or wrong slot
  float selectedFrameBorder = 12;  // heavier outline of the selected slot

  void Awake() override;
  // Whether a drop of this tile here would be taken.
  bool Accepts(const itemController* dragged) const;
  // The tile whose home this slot is, in it or lifted by a pointer; or null.
  itemController* Tile() const;

  bool HandlesClick() const override { return true; }
  bool HandlesDrop() const override { return true; }
  void OnPointerClick(PointerEvent& ev) override;
  void OnDrop(PointerEvent& ev) override;
  void OnCheck();
  void RemapReferences(const CloneMap& m) override {
    m.Remap(frame);
    m.Remap(wrongMark);
    m.Remap(dropGlow);
  }
};

}  // namespace pt
