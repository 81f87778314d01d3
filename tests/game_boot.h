#pragma once
// Starts a game scene in a headless app as the menu would: the first scene, the choices
// written into the application controller, then the scene asked for. The game
// controller's first frame (and so the set-up's random draws) runs in the next Step.
#include <string>

#include "core/controller.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"

namespace pt {

struct GameChoice {
  std::string scene = "Game";
  int theme = 0;
  int poem = 0;
  int level = 0;
  Lng lng = Lng::Chs;
  bool multiTheme = false;
  int poem2 = 0;
};

inline void BootGameScene(HeadlessApp& app, const GameChoice& g) {
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();  // the controller's first frame builds the library tables
  Controller* c = Controller::instate;
  c->ChooseGame(g.scene == "GameMultiPlay", g.theme, g.level, g.poem, g.multiTheme, g.poem2);
  c->lng = g.lng;
  app.engine().LoadScene(g.scene);
}

}  // namespace pt
