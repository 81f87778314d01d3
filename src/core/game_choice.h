#pragma once
// A whole game's choices, as the menu leaves them one by one in the application
// controller. Starts that skip the menu (the command line, tests, benchmarks) fill one in
// and hand it to Controller::ChooseGame. Theme and poems are 0-based indexes into the poem
// library; level 0 Easy, 1 Normal, 2 Hard.
#include <string>

namespace pt {

struct GameChoice {
  std::string scene = "Game";  // "Game" (one player) or "GameMultiPlay" (two)
  int theme = 0;
  int poem = 0;
  int level = 0;
  bool multiTheme = false;  // two players with a poem each
  int poem2 = 0;            // the second player's poem; counts only with multiTheme
  bool twoPlayers() const { return scene == "GameMultiPlay"; }
};

}  // namespace pt
