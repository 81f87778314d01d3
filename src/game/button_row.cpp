/*
 * Groups the buttons taking part by their exact y, then places each group in list order, allowing
 * for every button's pivot.
 */
#include "game/button_row.h"

#include <algorithm>
#include <map>

#include "platform/engine.h"

namespace pt {

void ButtonRow::Layout() {
  std::map<float, std::vector<Element*>> rows;
  const bool upright = engine().portrait();
  for (Element* b : buttons)
    if (b->shown() && !b->destroyed() &&
        (upright || std::find(uprightOnly.begin(), uprightOnly.end(), b) == uprightOnly.end()))
      rows[b->anchoredPosition.y].push_back(b);
  for (auto& [y, row] : rows) {
    // Widths 100 and 60 with a gap of 10 make 170, so the row starts at -85.
    float width = gap * static_cast<float>(row.size() - 1);
    for (Element* b : row) width += b->EffectiveSize().x;
    float x = -width / 2;
    for (Element* b : row) {
      const float w = b->EffectiveSize().x;
      b->anchoredPosition.x = x + b->pivot.x * w;
      x += w + gap;
    }
  }
}

}  // namespace pt
