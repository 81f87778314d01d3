/*
 * Turns the command line into Options by way of one table that also feeds the help text.
 * ParseOptions looks up the row of each argument, finds its value after "=" or in the next
 * argument, and lets the row's reader check and store it; the first error ends the parse. Rules
 * between launch options wait until the loop is over, because the options may come in any order.
 * LogWanted is separate: it weighs the parsed --log flag against the value of an environment
 * variable.
 */
#include "app/options.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "poems/poem_library.h"
#include "text/strings.h"

namespace pt::app {

namespace {

// Reads an option's value into the options; returns an error message, empty when fine.
using Reader = std::function<std::string(Options&, std::string_view)>;

// A row's value decides two things: when it is null, ParseOptions refuses a value and passes read
// an empty string; otherwise a value is required and the placeholder appears in the help and in
// the error for a missing one.
struct OptionRow {
  const char* name;
  const char* value;  // placeholder shown in the help; null for a flag
  const char* help;
  Reader read;
};

// A leading minus is refused before the number is parsed, so "-1" cannot end up as a huge unsigned
// count.
bool ParseCount(std::string_view s, uint64_t& out) { return !s.starts_with('-') && ParseNumber(s, out); }

bool ParseSeconds(std::string_view s, double& out) {
  // Infinity would pass the test for >= 0, yet no game time ever reaches it, so it needs its own
  // check.
  return ParseNumber(s, out) && std::isfinite(out) && out >= 0;
}

// A 0-based index from the command line, into out.
std::string ReadIndex(std::string_view v, int& out, const char* name) {
  // A refused negative number may already be in out; the message returned makes ParseOptions stop
  // there.
  if (!ParseNumber(v, out) || out < 0) return std::string(name) + " wants a whole number from 0";
  return {};
}

// "A:B" split at the first colon, both sides non-empty.
bool SplitPair(std::string_view s, std::string_view& a, std::string_view& b) {
  // Only the first colon splits, so a path may hold more of them: "2.5:C:/a.png" gives "2.5" and
  // "C:/a.png". ":a.png" and "5:" are refused.
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == s.size()) return false;
  a = s.substr(0, colon);
  b = s.substr(colon + 1);
  return true;
}

const std::vector<OptionRow>& Table() {
  // Built on the first call and kept for the whole run, so the row pointers ParseOptions takes
  // stay valid.
  static const std::vector<OptionRow> rows = {
      {"--frames", "N", "quit after N frames (N >= 1)",
       [](Options& o, std::string_view v) -> std::string {
         if (!ParseCount(v, o.frames) || o.frames == 0) return "--frames wants a whole number of frames >= 1";
         return {};
       }},
      {"--screenshot", "FRAME:PATH", "save frame FRAME (1 is the first) as a PNG file; repeatable",
       [](Options& o, std::string_view v) -> std::string {
         std::string_view a, b;
         FrameShot s;
         if (!SplitPair(v, a, b) || !ParseCount(a, s.frame) || s.frame == 0)
           return "--screenshot wants FRAME:PATH with FRAME >= 1";
         // b only views the argument's text, which is gone after this turn of the parsing loop, so
         // the path keeps a copy.
         s.path = b;
         o.frameShots.push_back(std::move(s));
         return {};
       }},
      {"--screenshot-at", "SECONDS:PATH",
       "save the first frame at or after SECONDS of game time as a PNG file; repeatable",
       [](Options& o, std::string_view v) -> std::string {
         std::string_view a, b;
         TimeShot s;
         if (!SplitPair(v, a, b) || !ParseSeconds(a, s.seconds))
           return "--screenshot-at wants SECONDS:PATH with SECONDS >= 0";
         s.path = b;
         o.timeShots.push_back(std::move(s));
         return {};
       }},
      {"--exit-after-screenshots", nullptr, "quit once every screenshot asked for is saved",
       [](Options& o, std::string_view) -> std::string {
         o.exitAfterScreenshots = true;
         return {};
       }},
      {"--log", nullptr, "print the debug log (also when PT_LOG is 1, true, yes or on)",
       [](Options& o, std::string_view) -> std::string {
         o.log = true;
         return {};
       }},
      {"--assets", "DIR", "folder of the game's assets (default: POEM_TILES_ASSETS, else assets/ or ../share/poem-tiles beside the program)",
       [](Options& o, std::string_view v) -> std::string {
         if (v.empty()) return "--assets wants a folder";
         o.assets = std::string(v);
         return {};
       }},
      {"--seed", "N", "seed of the random numbers (default: a fresh one each run)",
       [](Options& o, std::string_view v) -> std::string {
         // Read into a local first: o.seed stays unset unless a good number came, and 0 is a seed
         // one can ask for, distinct from none.
         uint64_t seed = 0;
         if (!ParseCount(v, seed)) return "--seed wants a whole number >= 0";
         o.seed = seed;
         return {};
       }},
      {"--size", "WxH", "initial window size in pixels (default 1280x720)",
       [](Options& o, std::string_view v) -> std::string {
         // Splits at the first small "x": "1920x1080" gives 1920 and 1080, while "1920X1080" is
         // refused. The options change only when both numbers are in range.
         const size_t x = v.find('x');
         int w = 0, h = 0;
         if (x == std::string_view::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
             w < 1 || h < 1 || w > 16384 || h > 16384)
           return "--size wants WxH, e.g. 1920x1080";
         o.width = w;
         o.height = h;
         return {};
       }},
      {"--max-fps", "N", "frame cap when the display does not pace frames (default 60)",
       [](Options& o, std::string_view v) -> std::string {
         if (!ParseNumber(v, o.maxFps) || o.maxFps < 1 || o.maxFps > 1000) return "--max-fps wants 1 to 1000";
         return {};
       }},
      {"--automation", nullptr, "read driver commands from stdin, answer in JSON lines on stdout (docs/controls.md)",
       [](Options& o, std::string_view) -> std::string {
         o.automation = true;
         return {};
       }},
      {"--scene", "NAME", "start straight into a game: Game (one player) or GameMultiPlay (two)",
       [](Options& o, std::string_view v) -> std::string {
         // The comparison is exact, so "game" is refused; CheckLaunch later relies on the same
         // spelling.
         if (v != "Game" && v != "GameMultiPlay") return "--scene wants Game or GameMultiPlay";
         o.launch.scene = v;
         return {};
       }},
      {"--theme", "T", "with --scene: the theme, 0-based",
       [](Options& o, std::string_view v) { return ReadIndex(v, o.launch.theme, "--theme"); }},
      {"--poem", "P", "with --scene: the poem of the theme, 0-based",
       [](Options& o, std::string_view v) { return ReadIndex(v, o.launch.poem, "--poem"); }},
      {"--multi-theme", nullptr, "with --scene GameMultiPlay: each player gets a poem (see --poem2)",
       [](Options& o, std::string_view) -> std::string {
         o.launch.multiTheme = true;
         return {};
       }},
      {"--poem2", "Q", "with --multi-theme: the second player's poem, 0-based",
       [](Options& o, std::string_view v) { return ReadIndex(v, o.launch.poem2, "--poem2"); }},
      {"--level", "L", "with --scene: 0 Easy, 1 Normal, 2 Hard",
       [](Options& o, std::string_view v) -> std::string {
         if (!ParseNumber(v, o.launch.level) || o.launch.level < 0 || o.launch.level > 2)
           return "--level wants 0 (Easy), 1 (Normal) or 2 (Hard)";
         return {};
       }},
      {"--autoplay", nullptr, "with --scene: solve the poem by pointer events (for end-to-end runs)",
       [](Options& o, std::string_view) -> std::string {
         o.launch.autoplay = true;
         return {};
       }},
  };
  return rows;
}

// The launch options that only make sense together; empty when they do.
std::string CheckLaunch(const LaunchChoice& c) {
  // The readers refuse negative numbers, so a value of 0 or more proves that its option was given
  // and -1 that it was not.
  const bool other = c.theme >= 0 || c.poem >= 0 || c.poem2 >= 0 || c.level >= 0 || c.multiTheme || c.autoplay;
  if (!c.requested())
    return other ? "--theme, --poem, --poem2, --multi-theme, --level and --autoplay need --scene" : "";
  if (c.theme < 0) return "--scene needs --theme";
  if (c.poem < 0) return "--scene needs --poem";
  if (c.level < 0) return "--scene needs --level";
  // This bound needs no files; ValidateLaunch compares the theme with the library actually loaded.
  if (c.theme >= kThemeCount)
    return "--theme " + std::to_string(c.theme) + ": expected 0 to " + std::to_string(kThemeCount - 1);
  if (c.scene == "Game" && (c.multiTheme || c.poem2 >= 0)) return "--multi-theme and --poem2 belong to --scene GameMultiPlay";
  // Both or neither: --multi-theme alone compares true with false and is refused, as is --poem2
  // alone.
  if (c.multiTheme != (c.poem2 >= 0)) return "--multi-theme and --poem2 go together";
  return {};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      r.help = true;
      // The rest is still parsed, so "--help --bogus" sets both help and an error, and main
      // reports the error first.
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first "=" splits: "--assets=/a=b" gives the value "/a=b". "--assets=" gives an
    // empty value, which counts as given and is left to the reader to judge.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& o : Table())
      if (name == o.name) row = &o;
    if (!row) {
      r.error = "unknown option " + name + " (try --help)";
      return r;
    }
    if (!row->value) {
      // Even an empty value is refused for a flag: "--log=" fails just as "--log=1" does.
      if (value) {
        r.error = name + " takes no value";
        return r;
      }
    } else if (!value) {
      if (i + 1 >= args.size()) {
        r.error = name + " needs a value " + row->value;
        return r;
      }
      // The next argument is taken as it stands, even with a leading dash, so "--seed -1" gets the
      // message about seeds and not one about an unknown option. Moving i on keeps the value from
      // being read as an option itself.
      value = args[++i];
    }
    if (std::string err = row->read(r.options, value ? *value : std::string()); !err.empty()) {
      r.error = err + " (got \"" + (value ? *value : "") + "\")";
      return r;
    }
  }
  // Reached only when each argument was read without error, so no earlier message is overwritten.
  r.error = CheckLaunch(r.options.launch);
  return r;
}

std::string HelpText(const std::string& program) {
  std::string out = "Usage: " + program + " [options]\n\nOptions:\n";
  auto line = [&out](const std::string& left, const std::string& help) {
    out += "  " + left;
    // Help texts start in column 30, after two spaces and 28 for the option. "--seed N" is 8 long
    // and gets 20 spaces; "--screenshot-at SECONDS:PATH" is exactly 28, which leaves no gap, so
    // its help moves to the next line.
    out += left.size() < 28 ? std::string(28 - left.size(), ' ') : std::string("\n") + std::string(30, ' ');
    out += help + "\n";
  };
  for (const OptionRow& o : Table()) line(std::string(o.name) + (o.value ? std::string(" ") + o.value : ""), o.help);
  // ParseOptions handles --help before it searches the table, so it has no row and is added by
  // hand.
  line("--help", "show this help");
  out +=
      "\nEnvironment: POEM_TILES_ASSETS, POEM_TILES_PREFS_DIR, POEM_TILES_FONT_POEM, POEM_TILES_FONT_UI,\n"
      "PT_LOG, and SDL's own (SDL_VIDEODRIVER, SDL_AUDIODRIVER, ...).\n";
  return out;
}

// The flag wins over the variable, so --log turns the log on even with PT_LOG=0.
bool LogWanted(const Options& options, const char* ptLog, std::string* problem) {
  if (options.log) return true;
  if (!ptLog) return false;
  if (!*ptLog) return true;
  // The test is whether the word was recognised, not what it means: "off" also enters here and
  // returns false.
  if (const std::optional<bool> on = ParseSwitch(ptLog)) return *on;
  // problem may be null, and it is written only for an unrecognised word; otherwise it keeps what
  // the caller put there.
  if (problem)
    *problem = "PT_LOG=" + std::string(ptLog) + " is not a switch (1, true, yes, on or 0, false, no, off); the log is on";
  return true;
}

}  // namespace pt::app
