#include "platform/curl/curl_api.h"

#include <cstdlib>

#if PT_CURL_RUNTIME_LOAD
#include <dlfcn.h>
#endif

#ifndef PT_CURL_LIBRARY
#define PT_CURL_LIBRARY "libcurl.so.4"
#endif

namespace pt {

#if PT_CURL_RUNTIME_LOAD

namespace {

struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
};

template <class Fn>
bool Bind(void* lib, const char* name, Fn*& out, std::string& error) {
  out = reinterpret_cast<Fn*>(dlsym(lib, name));
  if (!out && error.empty()) error = std::string("no ") + name + " in the curl library";
  return out != nullptr;
}

bool loaded = false;

Loaded LoadNow() {
  Loaded l;
  const char* env = std::getenv("POEM_TILES_CURL_LIBRARY");
  const std::string file = env && *env ? env : PT_CURL_LIBRARY;
  // Kept for the life of the process (libcurl's global state lives until then).
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    l.error = "cannot load " + file + ": " + (why ? why : "?");
    return l;
  }
  loaded = true;
  CurlApi& a = l.api;
  std::string& e = l.error;
  bool ok = true;
  ok &= Bind(lib, "curl_global_init", a.global_init, e);
  ok &= Bind(lib, "curl_global_cleanup", a.global_cleanup, e);
  ok &= Bind(lib, "curl_easy_init", a.easy_init, e);
  ok &= Bind(lib, "curl_easy_cleanup", a.easy_cleanup, e);
  ok &= Bind(lib, "curl_easy_setopt", a.easy_setopt, e);
  ok &= Bind(lib, "curl_easy_getinfo", a.easy_getinfo, e);
  ok &= Bind(lib, "curl_easy_strerror", a.easy_strerror, e);
  ok &= Bind(lib, "curl_multi_init", a.multi_init, e);
  ok &= Bind(lib, "curl_multi_cleanup", a.multi_cleanup, e);
  ok &= Bind(lib, "curl_multi_setopt", a.multi_setopt, e);
  ok &= Bind(lib, "curl_multi_add_handle", a.multi_add_handle, e);
  ok &= Bind(lib, "curl_multi_remove_handle", a.multi_remove_handle, e);
  ok &= Bind(lib, "curl_multi_perform", a.multi_perform, e);
  ok &= Bind(lib, "curl_multi_info_read", a.multi_info_read, e);
  ok &= Bind(lib, "curl_multi_strerror", a.multi_strerror, e);
  ok &= Bind(lib, "curl_url", a.url, e);
  ok &= Bind(lib, "curl_url_cleanup", a.url_cleanup, e);
  ok &= Bind(lib, "curl_url_set", a.url_set, e);
  ok &= Bind(lib, "curl_url_get", a.url_get, e);
  ok &= Bind(lib, "curl_free", a.free, e);
  l.ok = ok;
  return l;
}

}  // namespace

const CurlApi* Curl(std::string& error) {
  static const Loaded l = LoadNow();
  if (!l.ok) {
    error = l.error;
    return nullptr;
  }
  return &l.api;
}

bool CurlLoaded() { return loaded; }

#else

const CurlApi* Curl(std::string&) {
  static const CurlApi api{curl_global_init,   curl_global_cleanup,     curl_easy_init,      curl_easy_cleanup,
                           curl_easy_setopt,   curl_easy_getinfo,       curl_easy_strerror,  curl_multi_init,
                           curl_multi_cleanup, curl_multi_setopt,       curl_multi_add_handle, curl_multi_remove_handle,
                           curl_multi_perform, curl_multi_info_read,    curl_multi_strerror, curl_url,
                           curl_url_cleanup,   curl_url_set,            curl_url_get,        curl_free};
  return &api;
}

bool CurlLoaded() { return true; }

#endif

}  // namespace pt
