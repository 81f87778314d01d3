/*
 * Builds the candidate folders by path arithmetic alone, starting from the program's own location,
 * and touches the disk only to find that location and to probe the candidates in order.
 */
#include "app/install_paths.h"

#include <algorithm>
#include <system_error>

namespace pt::app {

namespace fs = std::filesystem;

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return fs::current_path(ec);
}

std::vector<fs::path> AssetFolderCandidates(const fs::path& exeFolder, const std::string& installedDir) {
  std::vector<fs::path> out = {(exeFolder / "assets").lexically_normal(),
                               (exeFolder / ".." / "share" / "poem-tiles").lexically_normal()};
  if (!installedDir.empty()) {
    fs::path installed = fs::path(installedDir).lexically_normal();
    // "/opt/pt/" has an empty filename and becomes "/opt/pt"; with the slash kept it would not
    // compare equal to the same folder already listed.
    if (installed.filename().empty()) installed = installed.parent_path();  // a trailing "/"
    if (std::find(out.begin(), out.end(), installed) == out.end()) out.push_back(installed);
  }
  return out;
}

fs::path FindAssetFolder(const fs::path& exeFolder, const std::string& installedDir) {
  const std::vector<fs::path> candidates = AssetFolderCandidates(exeFolder, installedDir);
  std::error_code ec;
  for (const fs::path& dir : candidates)
    if (fs::is_regular_file(dir / "settings.ini", ec)) return dir;
  // The list holds at least two entries, so back() is valid even when installedDir is empty.
  return candidates.back();
}

}  // namespace pt::app
