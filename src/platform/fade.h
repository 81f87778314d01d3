#pragma once
// Panel fades shared by the menu and the game. A fade-in sets alpha 0, shows the panel
// and adds frame time x 1.2 each frame while alpha is below 0.89, then sets 1. A
// fade-out sets alpha 1 and subtracts frame time x 1.2 each frame while alpha is above
// 0.05, then sets 0 and hides the panel. The first step runs in the frame the fade
// starts. A new fade on a panel ends the one running on it, so two fades never fight
// over one alpha. The fade task belongs to the panel and ends with it.
#include <vector>

#include "platform/ui.h"

namespace pt {

void StartFadeIn(Panel& panel);
void StartFadeOut(Panel& panel);
bool IsFading(const Panel& panel);

// A screen controller's panels: fades them and remembers which are on their way out, so
// that a panel fading out counts as hidden when its screen comes back (the fade-in then
// starts and ends the fade-out) and a second fade-out does not restart one.
class PanelFades {
 public:
  void FadeIn(Panel* p);
  void FadeOut(Panel* p);
  // Shown and not on its way out.
  bool Showing(const Panel* p) const;

 private:
  std::vector<const Panel*> fadingOut_;
};

}  // namespace pt
