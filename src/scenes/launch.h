#pragma once
// Starting straight into a game from the command line:
//   --scene Game --theme T --poem P --level L
//   --scene GameMultiPlay --theme T --poem P [--multi-theme --poem2 Q] --level L
// T, P and Q are 0-based indexes into the poem library, L is 0 Easy, 1 Normal, 2 Hard.
// The choices are written into the application controller as the menu writes them, and
// the scene is loaded once the controller's first frame has built the library tables.
// --autoplay then solves the poem by pointer events, for end-to-end runs.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pt {

struct LaunchChoice {
  bool requested = false;  // --scene was given
  std::string scene;       // "Game" or "GameMultiPlay"
  int theme = -1;
  int poem = -1;
  int poem2 = -1;
  int level = -1;
  bool multiTheme = false;
  bool autoplay = false;
};

inline constexpr int kLaunchBadUsage = 2;

// Reads and removes the launch options from args. Returns 0, or kLaunchBadUsage with a
// message in error. Without --scene nothing is requested and the other options are refused.
int ParseLaunchArgs(std::vector<std::string>& args, LaunchChoice& choice, std::string& error);

// Checks theme, poem and poem2 against the theme files the game would load. Returns 0, or
// kLaunchBadUsage with a message naming the value and the range allowed.
int ValidateLaunch(const LaunchChoice& choice, Resources& resources, std::string& error);

// Call once the first scene is loaded (it holds the application controller).
void ApplyLaunch(Engine& engine, const LaunchChoice& choice);

const char* LaunchHelp();

}  // namespace pt
