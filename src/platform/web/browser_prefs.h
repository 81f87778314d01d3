#pragma once
// Preferences kept in the browser's local storage, one item per key ("poem-tiles/<key>"
// holding the decimal integer). Every change is stored at once, so closing the tab loses
// nothing. Where the page may not use storage (some private modes) the values live for
// the visit only and the log says so once.
#include <map>
#include <optional>
#include <string>

#include "platform/services.h"

namespace pt::web {

class BrowserPrefs : public Prefs {
 public:
  explicit BrowserPrefs(Logger* log);
  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  void SetInt(const std::string& key, int value) override;
  // False once storage has refused a read or a write.
  bool stored() const { return stored_; }

 private:
  Logger* log_;
  bool stored_ = true;
  std::map<std::string, int> memory_;  // what could not be stored
};

// Texts in the browser's local storage ("poem-tiles/text/<name>"); kept for the visit when
// storage refuses them.
class BrowserTextStore : public TextStore {
 public:
  explicit BrowserTextStore(Logger* log) : log_(log) {}
  std::optional<std::string> Read(const std::string& name) override;
  bool Write(const std::string& name, const std::string& text) override;

 private:
  Logger* log_;
  std::map<std::string, std::string> memory_;
};

}  // namespace pt::web
