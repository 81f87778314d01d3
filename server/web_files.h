#pragma once
// The browser build's files, served next to the leaderboard API.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "request.h"

namespace pts {

class WebFiles {
 public:
  // Throws std::runtime_error when dir is not a folder.
  explicit WebFiles(const std::string& dir);
  // A GET of a file under the folder (Accept-Encoding and If-None-Match read from the
  // request); 404 for anything else. Never answers with anything outside the folder.
  Reply Serve(const Request& request) const;

  // The media type of a file name.
  static std::string_view ContentType(std::string_view name);
  // True for names that carry a content hash (app.3f9a2b1c.js): such a file never changes.
  static bool IsHashedName(std::string_view name);
  // The decoded path below the folder ("" for the folder itself), or nullopt for a path
  // that could leave it or is malformed.
  static std::optional<std::string> SafeRelativePath(std::string_view target);

 private:
  std::filesystem::path root_;
};

}  // namespace pts
