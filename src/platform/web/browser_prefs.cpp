#include "platform/web/browser_prefs.h"

#include "platform/web/browser_calls.h"

namespace pt::web {

BrowserPrefs::BrowserPrefs(Logger* log) : log_(log) {}

bool BrowserPrefs::HasKey(const std::string& key) const {
  if (memory_.count(key)) return true;
  int v = 0;
  return pt_storage_get(key.c_str(), &v) == 1;
}

int BrowserPrefs::GetInt(const std::string& key, int fallback) const {
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  int v = 0;
  return pt_storage_get(key.c_str(), &v) == 1 ? v : fallback;
}

void BrowserPrefs::SetInt(const std::string& key, int value) {
  if (pt_storage_set(key.c_str(), value) == 1) {
    memory_.erase(key);
    return;
  }
  memory_[key] = value;
  if (stored_ && log_) log_->Log("prefs: the browser keeps no storage for this page; settings last for this visit");
  stored_ = false;
}

}  // namespace pt::web
