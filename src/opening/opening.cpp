#include "opening/opening.h"

#include "platform/engine.h"

namespace pt {

void Opening::Awake() { RegisterCall("Next", [this] { Next(); }); }

void Opening::Start() {
  ChangeCanvas();
  Invoke("Next", 3);
}

void Opening::ChangeCanvas() {
  for (Element* screen : canvas)
    if (screen) screen->SetShown(false);
  if (nowStep >= 0 && static_cast<size_t>(nowStep) < canvas.size() && canvas[static_cast<size_t>(nowStep)])
    canvas[static_cast<size_t>(nowStep)]->SetShown(true);
}

void Opening::Next() {
  if (nowStep >= 1) {
    engine().LoadScene("Menu");
    return;
  }
  ++nowStep;
  ChangeCanvas();
  Invoke("Next", 3);
}

}  // namespace pt
