#pragma once
#include "app/options.h"

namespace pt::web {

// Runs the game in the page: builds it, then hands one Tick a frame to the browser's
// animation frames. Returns only when the game could not start (its exit status); the
// page keeps running the game after main has returned.
int RunInBrowser(const app::Options& options);

}  // namespace pt::web
