#pragma once
// The libcurl functions the HTTP client calls, reached through a table. Built with
// PT_CURL_RUNTIME_LOAD, the library is not linked: the table is filled through dlopen the
// first time it is asked for, which keeps libcurl and what it pulls in (TLS, Kerberos,
// LDAP, SSH, ...) out of the process until the game makes its first request, after its
// first frame. Without it, the table points at the linked library.
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would hide the functions' names
#endif
#include <curl/curl.h>

#include <string>

namespace pt {

struct CurlApi {
  CURLcode (*global_init)(long flags);
  void (*global_cleanup)();
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* easy);
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* queued);
  const char* (*multi_strerror)(CURLMcode code);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU* handle);
  CURLUcode (*url_set)(CURLU* handle, CURLUPart what, const char* part, unsigned int flags);
  CURLUcode (*url_get)(const CURLU* handle, CURLUPart what, char** part, unsigned int flags);
  void (*free)(void* p);
};

// The table, or null with the reason in error. Loading is tried once; later calls give
// the same answer. POEM_TILES_CURL_LIBRARY names another library file to load.
const CurlApi* Curl(std::string& error);

// Whether libcurl is in the process yet (always, when it is linked).
bool CurlLoaded();

}  // namespace pt
