#pragma once
// A small helper shared by the game controller's files.
#include <string>

#include "platform/ui.h"

namespace pt {

// Writes a label's text; the scenes may leave any board label out.
inline void SetText(Label* l, const std::string& text) {
  if (l) l->text = text;
}

}  // namespace pt
