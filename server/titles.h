#pragma once
// Known poem titles in the library's order: from the game's theme files (with the game's own
// loader) or a file of one title a line (in that order, for the daily board to agree with the game).
#include <string>

#include "records.h"

namespace pts {

// Both throw std::runtime_error when nothing can be read.
Titles LoadTitlesFromAssets(const std::string& assetsDir);
Titles LoadTitlesFromFile(const std::string& file);

}  // namespace pts
