#pragma once
// The poem library: eight theme files joined into four strings, then split into the
// index-aligned tables that the menu and the game read.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pt {

inline constexpr int kThemeCount = 8;
inline constexpr const char* kThemeSeparator = "&921";

// Resource name of theme index a (0-based): "Data1_1" ... "Data8_1".
std::string ThemeResourceName(int themeIndex);

struct JoinedLibrary {
  std::string themeData;
  std::string themeData_Eng;
  std::string poemData;
  std::string poemContentData;
};

using TextLoader = std::function<std::optional<std::string>(const std::string& name)>;
using LogSink = std::function<void(const std::string& line)>;

// Reads the theme files in order. A missing file or a header without "|" ends the
// loading at that theme; what was appended before stays. Each stop is logged with
// the resource name.
JoinedLibrary LoadTextData(const TextLoader& load, const LogSink& log);

struct LibraryTables {
  // Unset (nullopt) when the joined string was empty.
  std::optional<std::vector<std::string>> themeName;
  std::optional<std::vector<std::string>> themeName_Eng;
  std::optional<std::vector<std::string>> poemName;
  std::optional<std::vector<std::string>> poemContent;
};

LibraryTables SplitLibrary(const JoinedLibrary& joined);

// One entry of a poemName table entry: title and author.
struct PoemTitle {
  std::string title;
  std::string author;
};
// Splits a theme's poemName entry at "," and each item at "|".
std::vector<PoemTitle> PoemTitles(const std::string& poemNameEntry);

}  // namespace pt
