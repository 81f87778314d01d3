#pragma once
// Small helpers shared by the test files: the theme library in memory, the settings put
// back after a test, and a scratch folder.
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/headless/headless.h"

namespace pt::fixtures {

// The eight theme files in memory, headed "主題N|Theme N": theme 1 holds the first poems,
// themes 2 to 8 the others. A poem is "title\u3000author|text".
void AddThemes(MemoryResources& res, const std::vector<std::string>& first, const std::vector<std::string>& others);

// Puts back the settings in force (AppSettings::Current()) when it goes, so that a test
// that changes them leaves the next test the ones it found.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(AppSettings::Current()) {}
  ~SettingsGuard() { AppSettings::Current() = saved_; }
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

 private:
  AppSettings saved_;
};

// A folder of its own under the temporary folder, removed with everything in it at the
// end: test processes run at the same time, so a fixed name would be shared between them.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "pt-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace pt::fixtures
