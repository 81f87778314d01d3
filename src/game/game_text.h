#pragma once
// A small helper shared by the game controller's files.
#include <string>

#include "platform/ui.h"

namespace pt {

// Writes a label's text; the scenes may leave any board label out.
inline void SetText(Label* l, const std::string& text) {
  if (l) l->text = text;
}

// Shows a label that fades away by itself (its own Panel's alpha), from full strength again;
// an empty text keeps the label's own words.
inline void ShowForAMoment(Label* l, const std::string& text = {}) {
  if (!l) return;
  if (!text.empty()) l->text = text;
  if (auto* p = l->element()->GetComponent<Panel>()) p->alpha = 1;
  l->element()->SetShown(true);
}

}  // namespace pt
