#include "titles.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "poems/poem_library.h"

namespace pts {

namespace {
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

Titles LoadTitlesFromAssets(const std::string& assetsDir) {
  std::string log;
  pt::JoinedLibrary joined = pt::LoadTextData(
      [&](const std::string& name) { return ReadFile(assetsDir + "/" + name + ".txt"); },
      [&](const std::string& line) { log = line; });
  pt::LibraryTables tables = pt::SplitLibrary(joined);
  Titles titles;
  if (tables.poemName)
    for (const std::string& entry : *tables.poemName)
      for (const pt::PoemTitle& t : pt::PoemTitles(entry))
        if (!t.title.empty()) titles.insert(t.title);
  if (titles.empty()) throw std::runtime_error("no poem titles in the theme files of " + assetsDir + " (" + log + ")");
  return titles;
}

Titles LoadTitlesFromFile(const std::string& file) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) throw std::runtime_error("cannot read titles file " + file);
  Titles titles;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) titles.insert(line);
  }
  if (titles.empty()) throw std::runtime_error("titles file " + file + " holds no title");
  return titles;
}

}  // namespace pts
