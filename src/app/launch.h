#pragma once
// Starting straight into a game from the command line (--scene and its companions, read
// by the options table). The choices are written into the application controller as the
// menu writes them, and the scene is loaded once the controller's first frame has built
// the library tables.
#include <string>

#include "app/options.h"
#include "platform/engine.h"

namespace pt::app {

inline constexpr int kLaunchBadUsage = 2;

// Checks theme, poem and poem2 against the theme files the game would load. Returns 0, or
// kLaunchBadUsage with a message naming the value and the range allowed.
int ValidateLaunch(const LaunchChoice& choice, Resources& resources, std::string& error);

// Call once the first scene is loaded (it holds the application controller).
void ApplyLaunch(Engine& engine, const LaunchChoice& choice);

}  // namespace pt::app
