// Poem Tiles: reads the command line and runs the game.
#include <SDL.h>  // SDL_main, for the platforms that enter through it

#include <cstdio>
#include <string>
#include <vector>

#include "app/launch.h"
#include "app/options.h"
#include "app/platform.h"

int main(int argc, char** argv) {
  const std::string program = argc > 0 && argv[0] ? argv[0] : "poem-tiles";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const pt::app::ParseResult parsed = pt::app::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "poem-tiles: %s\n", parsed.error.c_str());
    return pt::app::kLaunchBadUsage;
  }
  if (parsed.help) {
    std::fputs(pt::app::HelpText(program).c_str(), stdout);
    return 0;
  }
  return pt::app::RunOnPlatform(parsed.options);
}
