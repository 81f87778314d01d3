/*
 * Joins the theme files into four long strings and cuts them back into tables. LoadTextData writes
 * the separators that SplitLibrary and PoemTitles split on: kThemeSeparator between themes, ","
 * between poems and "|" between title and author. An index has to mean the same theme in each
 * table, so the four strings get their theme separators together.
 */
#include "poems/poem_library.h"

#include "text/utf.h"

namespace pt {

namespace {
constexpr const char* kIdeographicSpace = "\xE3\x80\x80";  // U+3000
}

std::string ThemeResourceName(int themeIndex) {
  return "Data" + std::to_string(themeIndex + 1) + "_1";
}

JoinedLibrary LoadTextData(const TextLoader& load, const LogSink& log) {
  JoinedLibrary lib;
  for (int a = 0; a < kThemeCount; ++a) {
    const std::string name = ThemeResourceName(a);
    std::optional<std::string> text = load(name);
    if (!text) {
      log("Theme file " + name + " is missing; the library ends before it");
      break;
    }
    std::vector<std::string> lines = Split(*text, "\n");
    const size_t L = lines.size();
    log(lines[0]);
    std::vector<std::string> header = Split(lines[0], "|");
    if (header.size() < 2) {
      log("Theme file " + name + " has a header without \"|\"; the library ends before it");
      break;
    }
    // Nothing is appended until the header has passed, so a theme that stops the loading leaves no
    // trace in the four strings.
    lib.themeData += header[0];
    lib.themeData_Eng += header[1];
    for (size_t j = 1; j < L; ++j) {
      if (lines[j].find('|') == std::string::npos) continue;
      std::vector<std::string> d = Split(lines[j], "|");
      // This counts on one newline after the last poem. With a header and two poems L is 4: the
      // poem at j = 1 gets a separator, the one at j = 2 none.
      const bool separated = j + 2 < L;  // j < L - 2
      // Spaces go from titles and texts, carriage returns from texts. Removing them
      // piece by piece gives the same strings as a pass over the whole joined text.
      lib.poemData += RemoveAll(ReplaceAll(d[0], kIdeographicSpace, "|"), ' ');
      lib.poemData += separated ? "," : "";
      lib.poemContentData += RemoveAll(RemoveAll(d[1], '\r'), ' ');
      lib.poemContentData += separated ? "|" : "";
    }
    // The eighth theme gets no separator; a load that ends after one to seven themes leaves one at
    // the end of each string.
    if (a <= 6) {
      lib.themeData += kThemeSeparator;
      lib.themeData_Eng += kThemeSeparator;
      lib.poemData += kThemeSeparator;
      lib.poemContentData += kThemeSeparator;
    }
  }
  return lib;
}

LibraryTables SplitLibrary(const JoinedLibrary& joined) {
  LibraryTables t;
  auto split = [](const std::string& s) -> std::optional<std::vector<std::string>> {
    // Keeps "nothing was loaded" distinct from a table with one empty entry.
    if (s.empty()) return std::nullopt;
    return Split(s, kThemeSeparator);
  };
  t.themeName = split(joined.themeData);
  t.themeName_Eng = split(joined.themeData_Eng);
  t.poemName = split(joined.poemData);
  t.poemContent = split(joined.poemContentData);
  return t;
}

std::vector<PoemTitle> PoemTitles(const std::string& poemNameEntry) {
  std::vector<PoemTitle> out;
  for (const std::string& item : Split(poemNameEntry, ",")) {
    std::vector<std::string> parts = Split(item, "|");
    out.push_back({parts[0], parts.size() > 1 ? parts[1] : std::string()});
  }
  return out;
}

}  // namespace pt
