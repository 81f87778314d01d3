/*
 * Keeps integers and texts in the browser's storage, with memory_ holding only what storage
 * refused. Reads look in memory_ first, since an entry there is newer than whatever storage still
 * holds. A later write that succeeds erases the memory copy, which would otherwise go on hiding
 * the stored value.
 */
#include "platform/web/browser_prefs.h"

#include <cstdlib>

#include "platform/web/browser_calls.h"

namespace pt::web {

std::optional<std::string> BrowserTextStore::Read(const std::string& name) {
  if (auto it = memory_.find(name); it != memory_.end()) return it->second;
  char* p = pt_storage_get_text(name.c_str());
  if (!p) return std::nullopt;
  std::string s = p;
  std::free(p);
  return s;
}

bool BrowserTextStore::Write(const std::string& name, const std::string& text) {
  if (pt_storage_set_text(name.c_str(), text.c_str()) == 1) {
    memory_.erase(name);
    return true;
  }
  if (log_) log_->Log("store: the browser keeps no storage for " + name + "; it lasts for this visit");
  memory_[name] = text;
  return false;
}

BrowserPrefs::BrowserPrefs(Logger* log) : log_(log) {}

bool BrowserPrefs::HasKey(const std::string& key) const {
  if (memory_.count(key)) return true;
  int v = 0;
  return pt_storage_get(key.c_str(), &v) == 1;
}

int BrowserPrefs::GetInt(const std::string& key, int fallback) const {
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  int v = 0;
  // An absent item (0) and unreadable storage (-1) both give the fallback.
  return pt_storage_get(key.c_str(), &v) == 1 ? v : fallback;
}

void BrowserPrefs::SetInt(const std::string& key, int value) {
  if (pt_storage_set(key.c_str(), value) == 1) {
    memory_.erase(key);
    return;
  }
  memory_[key] = value;
  // stored_ is still true only at the first refusal, which limits this message to once per object.
  if (stored_ && log_) log_->Log("prefs: the browser keeps no storage for this page; settings last for this visit");
  stored_ = false;
}

}  // namespace pt::web
