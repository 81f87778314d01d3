#include "fixtures.h"

#include <stdlib.h>

#include <stdexcept>

namespace pt::fixtures {

void AddThemes(MemoryResources& res, const std::vector<std::string>& first, const std::vector<std::string>& others) {
  for (int n = 1; n <= 8; ++n) {
    std::string file = "主題" + std::to_string(n) + "|Theme " + std::to_string(n) + "\n";
    for (const std::string& poem : n == 1 ? first : others) file += poem + "\n";
    res.texts["Data" + std::to_string(n) + "_1"] = file;
  }
}

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace pt::fixtures
