#pragma once
// Starts a game scene in a headless app as the menu would: the first scene, the choices
// written into the application controller, then the scene asked for. The game
// controller's first frame (and so the set-up's random draws) runs in the next Step.
#include "core/controller.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"

namespace pt {

inline void BootGameScene(HeadlessApp& app, const GameChoice& g, Lng lng = Lng::Chs) {
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();  // the controller's first frame builds the library tables
  Controller* c = Controller::instate;
  c->ChooseGame(g);
  c->lng = lng;
  app.engine().LoadScene(g.scene);
}

}  // namespace pt
