#pragma once
// Preferences kept in a small text file: a header line, then "key=integer" lines.
// A missing, empty or corrupt file reads as "no keys". Every change is written
// atomically (temporary file, flush, rename), so a crash never leaves half a file.
#include <map>
#include <string>

#include "platform/services.h"

namespace pt {

class FilePrefs : public Prefs {
 public:
  // log receives one line when the file is unreadable or corrupt (may be null).
  FilePrefs(std::string path, Logger* log);
  bool HasKey(const std::string& key) const override { return values_.count(key) > 0; }
  int GetInt(const std::string& key, int fallback = 0) const override;
  void SetInt(const std::string& key, int value) override;
  const std::string& path() const { return path_; }
  // True when the last write reached the disk.
  bool lastWriteOk() const { return lastWriteOk_; }

 private:
  void Load();
  void Save();
  std::string path_;
  Logger* log_;
  std::map<std::string, int> values_;
  bool lastWriteOk_ = true;
};

}  // namespace pt
