#pragma once
// Command-line options of the game. The parser is a table (options.cpp): each row names an
// option, its value, its help line and how the value is read, so a new option is one row
// and one field here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pt {
class Engine;
}

namespace pt::app {

struct FrameShot {
  uint64_t frame = 0;  // 1 is the first frame
  std::string path;
};

struct TimeShot {
  double seconds = 0;  // game time
  std::string path;
};

struct Options {
  // Runs once the first scene is loaded; a result other than 0 ends the run with it.
  std::function<int(Engine&)> afterFirstScene;
  uint64_t frames = 0;  // quit after this many frames; 0 runs until the window closes
  std::vector<FrameShot> frameShots;
  std::vector<TimeShot> timeShots;
  bool exitAfterScreenshots = false;
  bool log = false;
  std::optional<std::string> assets;
  std::optional<uint64_t> seed;
  int width = 1280, height = 720;
  int maxFps = 60;
};

struct ParseResult {
  Options options;
  bool help = false;
  std::string error;  // empty when the command line was fine
};

// args excludes the program name. "--name value" and "--name=value" both work.
ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);

}  // namespace pt::app
