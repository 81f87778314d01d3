#pragma once
// Panel fades shared by the menu and the game. A fade-in sets alpha 0, shows the panel
// and adds frame time x 1.2 each frame while alpha is below 0.89, then sets 1. A
// fade-out sets alpha 1 and subtracts frame time x 1.2 each frame while alpha is above
// 0.05, then sets 0 and hides the panel. The first step runs in the frame the fade
// starts. A new fade on a panel ends the one running on it, so two fades never fight
// over one alpha. The fade task belongs to the panel and ends with it.
#include "platform/ui.h"

namespace pt {

void StartFadeIn(Panel& panel);
void StartFadeOut(Panel& panel);
bool IsFading(const Panel& panel);
bool IsFadingOut(const Panel& panel);

// Shown and not on its way out: a panel fading out counts as hidden, so that re-entering
// its screen starts the fade-in (which ends the fade-out).
bool IsShowing(const Panel* p);

}  // namespace pt
