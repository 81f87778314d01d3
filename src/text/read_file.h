#pragma once
// A whole file's bytes, for the readers that take a file at once (theme files, preferences,
// the service's title list and web files).
#include <optional>
#include <string>

namespace pt {

// The bytes of the file at path as they are, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace pt
