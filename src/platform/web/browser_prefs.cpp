#include "platform/web/browser_prefs.h"

#include <emscripten.h>


namespace pt::web {

namespace {

// 1 and the value in *out when the item is there and is an integer; 0 when it is not
// there; -1 when storage cannot be read.
EM_JS(int, pt_storage_get, (const char* key, int* out), {
  try {
    const v = window.localStorage.getItem("poem-tiles/" + UTF8ToString(key));
    if (v === null) return 0;
    const n = Number(v);
    if (!Number.isInteger(n) || String(n) !== v || n < -2147483648 || n > 2147483647) return 0;
    HEAP32[out >> 2] = n;
    return 1;
  } catch (e) {
    return -1;
  }
});

// 1 when stored, 0 when storage refused it.
EM_JS(int, pt_storage_set, (const char* key, int value), {
  try {
    window.localStorage.setItem("poem-tiles/" + UTF8ToString(key), String(value));
    return 1;
  } catch (e) {
    return 0;
  }
});

}  // namespace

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
