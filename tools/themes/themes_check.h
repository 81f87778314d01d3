#pragma once
// poem-tiles-themes: checks the eight theme files against what the game needs, and dumps
// the library the way the game reads it. Everything here works on file contents in memory
// so that tests can feed it small fixtures; only ReadThemeDir and RunThemesTool touch disk.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text/json.h"

namespace pt::themes {

inline constexpr int kMinPoems = 12;
inline constexpr int kMaxPoems = 40;
inline constexpr int kMaxParts = 24;

// One theme file: the name used in messages (normally DIR/DataN_1.txt) and its bytes.
struct ThemeFile {
  std::string name;
  std::string bytes;
};

struct Problem {
  std::string file;
  int line = 0;  // 1-based, as editors count
  std::string what;
};

// "FILE:LINE: what"
std::string FormatProblem(const Problem& p);

// The problems of one file on its own: bytes (BOM, CR, UTF-8, final line feed), the header,
// every poem line (title field, text, cutting) and the poem count.
std::vector<Problem> CheckThemeFile(const ThemeFile& file);

// All files in theme order: each file's own problems, then what only shows across the
// library as the game loads it (titles and texts out of step, a title used twice).
std::vector<Problem> CheckLibrary(const std::vector<ThemeFile>& files);

// The library tables and every poem as the game holds and plays them, as one JSON object.
std::string DumpJson(const std::vector<ThemeFile>& files);

using ::pt::JsonString;  // platform/json.h

// Reads DIR/Data1_1.txt ... DIR/Data8_1.txt. On failure returns nullopt and sets error.
std::optional<std::vector<ThemeFile>> ReadThemeDir(const std::string& dir, std::string& error);

// The command line: args without the program name. Returns the exit status:
// 0 fine, 1 problems found (check), 2 bad input or usage.
int RunThemesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pt::themes
