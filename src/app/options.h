#pragma once
// Command-line options of the game. The parser is a table (options.cpp): each row names an
// option, its value, its help line and how the value is read, so a new option is one row
// and one field here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_choice.h"

namespace pt::app {

struct FrameShot {
  uint64_t frame = 0;  // 1 is the first frame
  std::string path;
};

struct TimeShot {
  double seconds = 0;  // game time
  std::string path;
};

// Starting straight into a game: the choices the menu would have made. Until its option
// is given, the scene is empty (the run starts at the opening) and each number is -1.
struct LaunchChoice : GameChoice {
  LaunchChoice() : GameChoice{"", -1, -1, -1, false, -1} {}
  bool autoplay = false;  // solve the poem by pointer events
  bool requested() const { return !scene.empty(); }
};

struct Options {
  uint64_t frames = 0;  // quit after this many frames; 0 runs until the window closes
  std::vector<FrameShot> frameShots;
  std::vector<TimeShot> timeShots;
  bool exitAfterScreenshots = false;
  bool log = false;
  std::optional<std::string> assets;
  std::optional<uint64_t> seed;
  int width = 1280, height = 720;
  int maxFps = 60;
  bool automation = false;  // commands on stdin, answers on stdout (automation.h)
  LaunchChoice launch;
};

struct ParseResult {
  Options options;
  bool help = false;
  std::string error;  // empty when the command line was fine
};

// args excludes the program name. "--name value" and "--name=value" both work. Options
// that only make sense together are checked once all are read.
ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);

// Whether the debug log is on: --log, or the PT_LOG variable's value (ptLog, null when it is
// not set) switched on: "1", "true", "yes", "on", or empty as when set bare; "0", "false",
// "no" and "off" leave it off. Any other value turns it on and is reported in *problem.
bool LogWanted(const Options& options, const char* ptLog, std::string* problem);

}  // namespace pt::app
