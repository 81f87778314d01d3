/*
 * Supplies the table of libcurl functions in one of two builds. With runtime loading, the first
 * call of Curl opens the library and looks up each function by name, and the outcome, good or bad,
 * is kept for later calls. In the linked build the table is filled from the functions themselves
 * and cannot fail.
 */
#include "platform/curl/curl_api.h"

#include <cstdlib>

#if PT_CURL_RUNTIME_LOAD
#include <dlfcn.h>

#include "platform/symbol_table.h"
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

// Tells whether the library was opened, not whether the table is usable: it stays true when a
// function turns out to be missing and Curl returns null.
bool loaded = false;

Loaded LoadNow() {
  Loaded l;
  const char* env = std::getenv("POEM_TILES_CURL_LIBRARY");
  // A variable that is set but empty counts as unset.
  const std::string file = env && *env ? env : PT_CURL_LIBRARY;
  // Kept for the life of the process (libcurl's global state lives until then).
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // dlerror may return null, which must not be added to a std::string.
    const char* why = dlerror();
    l.error = "cannot load " + file + ": " + (why ? why : "?");
    return l;
  }
  loaded = true;
  CurlApi& a = l.api;
  // Looks names up in this library's handle only. Each field has to be paired with the name of its
  // own function, as the lookup by name cannot check the signature.
  SymbolTable bind([lib](const char* name) { return dlsym(lib, name); }, "the curl library");
  bind("curl_global_init", a.global_init);
  bind("curl_global_cleanup", a.global_cleanup);
  bind("curl_easy_init", a.easy_init);
  bind("curl_easy_cleanup", a.easy_cleanup);
  bind("curl_easy_setopt", a.easy_setopt);
  bind("curl_easy_getinfo", a.easy_getinfo);
  bind("curl_easy_strerror", a.easy_strerror);
  bind("curl_multi_init", a.multi_init);
  bind("curl_multi_cleanup", a.multi_cleanup);
  bind("curl_multi_setopt", a.multi_setopt);
  bind("curl_multi_add_handle", a.multi_add_handle);
  bind("curl_multi_remove_handle", a.multi_remove_handle);
  bind("curl_multi_perform", a.multi_perform);
  bind("curl_multi_info_read", a.multi_info_read);
  bind("curl_multi_strerror", a.multi_strerror);
  bind("curl_url", a.url);
  bind("curl_url_cleanup", a.url_cleanup);
  bind("curl_url_set", a.url_set);
  bind("curl_url_get", a.url_get);
  bind("curl_free", a.free);
  l.ok = bind.ok();
  l.error = bind.error();
  return l;
}

}  // namespace

const CurlApi* Curl(std::string& error) {
  // A local static is initialised once, even with several threads calling, so a failed load is not
  // tried again.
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
  // Filled by position: the order here must follow the fields of CurlApi.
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
