#pragma once
// The poem card's elements, shared by the menu and the game scenes.
#include "scenes/ui_kit.h"

namespace pt {

class PoemCardController;

// The card over everything built before it under root, hidden until opened: opaque paper,
// the close button and the reading aid's switch along the top, the scrolled lines below.
PoemCardController* BuildPoemCard(Element* root, kit::Words& words);

}  // namespace pt
