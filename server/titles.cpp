#include "titles.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "poems/daily.h"
#include "poems/poem_library.h"
#include "text/read_file.h"

namespace pts {

Titles LoadTitlesFromAssets(const std::string& assetsDir) {
  std::string log;
  pt::JoinedLibrary joined = pt::LoadTextData(
      [&](const std::string& name) { return pt::ReadFile(assetsDir + "/" + name + ".txt"); },
      [&](const std::string& line) { log = line; });
  // In the library's order, through the game's own catalogue, so that the daily board's poem of
  // a date is the one the game plays that day.
  Titles titles;
  for (pt::CataloguePoem& p : pt::DailyCatalogue(pt::SplitLibrary(joined))) titles.insert(std::move(p.title));
  if (titles.empty()) throw std::runtime_error("no poem titles in the theme files of " + assetsDir + " (" + log + ")");
  return titles;
}

Titles LoadTitlesFromFile(const std::string& file) {
  std::optional<std::string> text = pt::ReadFile(file);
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
