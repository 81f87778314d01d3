#pragma once
// A row of buttons that the game shows and hides one by one (share, retry, the ways on).
#include <vector>

#include "platform/element.h"

namespace pt {

// Keeps the shown buttons of its list side by side, centred on their parent, a gap apart:
// a button the game hides leaves no hole and pulls no row off-centre. Buttons at one
// height form one row; rows at other heights are centred each on its own. The heights
// stay where the scene put them.
class ButtonRow : public ComponentOf<ButtonRow> {
 public:
  std::vector<Element*> buttons;  // left to right
  // Of those, the ones that join a row only while the canvas stands upright; on its side
  // they stay where the scene put them.
  std::vector<Element*> uprightOnly;
  float gap = 0;
  void Layout() override;
};

}  // namespace pt
