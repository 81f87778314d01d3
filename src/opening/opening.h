#pragma once
// The opening screens: each shown for three seconds, then the menu scene.
#include <vector>

#include "platform/element.h"

namespace pt {

class Opening : public ComponentOf<Opening> {
 public:
  std::vector<Element*> canvas;  // the screens in display order

  void Awake() override;
  void Start() override;

 private:
  int nowStep = 0;
  void ChangeCanvas();
  void Next();
};

}  // namespace pt
