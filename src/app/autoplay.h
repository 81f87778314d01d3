#pragma once
// Plays the game as a person would, through queued pointer events: presses Start (or both
// Ready buttons), then drags the right tile onto each unsolved answer slot. For end-to-end
// runs of the real binary; it logs "autoplay: result reached" at the result panel.
#include "platform/engine.h"

namespace pt::app {

class Autoplayer : public ComponentOf<Autoplayer> {
 public:
  void Start() override;

 private:
  Task Play();
};

}  // namespace pt::app
