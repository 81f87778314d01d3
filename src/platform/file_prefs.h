#pragma once
// Preferences kept in a small text file: a header line, then "key=integer" lines.
// A missing, empty or corrupt file reads as "no keys". Every change is written
// atomically (temporary file, flush, rename), so a crash never leaves half a file.
#include <map>
#include <optional>
#include <string>

#include "platform/services.h"

namespace pt {

// Writes body to path through a temporary file that is synced and renamed over it; on
// failure says why in *why and leaves the old file as it was.
bool WriteFileAtomically(const std::string& path, const std::string& body, std::string* why);

// Texts kept as files "<name>.txt" in one folder (the preferences' folder); a text that
// cannot be written lasts for this run. An empty folder keeps everything for the run only.
class FileTextStore : public TextStore {
 public:
  FileTextStore(std::string folder, Logger* log) : folder_(std::move(folder)), log_(log) {}
  std::optional<std::string> Read(const std::string& name) override;
  bool Write(const std::string& name, const std::string& text) override;

 private:
  std::string folder_;
  Logger* log_;
  std::map<std::string, std::string> unwritten_;  // by name: texts the folder did not take
};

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
