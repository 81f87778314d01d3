/*
 * Binds each scene's name to the function that builds it; kFirstScene is the opening's name.
 */
#include "scenes/scenes.h"

namespace pt {

void RegisterScenes(Engine& engine) {
  engine.RegisterScene(kFirstScene, BuildOpeningScene);
  engine.RegisterScene("Menu", BuildMenuScene);
  engine.RegisterScene("Game", BuildGameScene);
  engine.RegisterScene("GameMultiPlay", BuildGameMultiPlayScene);
}

}  // namespace pt
