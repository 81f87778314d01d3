#pragma once
// Scene content: each scene's element tree and the bindings of its controls.
#include "platform/engine.h"

namespace pt {

inline constexpr const char* kFirstScene = "Opening";

// Registers every scene of the game with the engine.
void RegisterScenes(Engine& engine);

void BuildOpeningScene(Engine& engine);
void BuildMenuScene(Engine& engine);
void BuildGameScene(Engine& engine);
void BuildGameMultiPlayScene(Engine& engine);

}  // namespace pt
