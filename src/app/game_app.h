#pragma once
#include "app/options.h"

namespace pt::app {

// Builds the SDL services and the engine, loads the first scene and runs frames until
// the window closes or the frame limit is reached. Returns the process exit status.
int RunGame(const Options& options);

}  // namespace pt::app
