// Poem Tiles: reads the command line and runs the game.
#include <SDL.h>  // SDL_main, for the platforms that enter through it

#include <cstdio>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "platform/engine.h"
#include "scenes/launch.h"

int main(int argc, char** argv) {
  const std::string program = argc > 0 && argv[0] ? argv[0] : "poem-tiles";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  pt::LaunchChoice launch;
  std::string launchError;
  if (pt::ParseLaunchArgs(args, launch, launchError) != 0) {
    std::fprintf(stderr, "poem-tiles: %s\n", launchError.c_str());
    return pt::kLaunchBadUsage;
  }
  pt::app::ParseResult parsed = pt::app::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "poem-tiles: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.help) {
    std::fputs(pt::app::HelpText(program).c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(pt::LaunchHelp(), stdout);
    return 0;
  }
  parsed.options.afterFirstScene = [launch](pt::Engine& engine) {
    std::string error;
    if (pt::ValidateLaunch(launch, *engine.services().resources, error) != 0) {
      std::fprintf(stderr, "poem-tiles: %s\n", error.c_str());
      return pt::kLaunchBadUsage;
    }
    pt::ApplyLaunch(engine, launch);
    return 0;
  };
  return pt::app::RunGame(parsed.options);
}
