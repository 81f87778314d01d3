/*
 * Reduces an address to a form relative to the page: scheme and host go first, then the leading
 * slashes.
 */
#include "platform/web/fetch_http.h"

namespace pt::web {

std::string PageRelative(const std::string& url) {
  std::string rest = url;
  for (const char* scheme : {"https://", "http://"}) {
    if (url.rfind(scheme, 0) == 0) {
      // Searching from past the scheme skips its own slashes.
      const size_t slash = url.find_first_of("/?#", std::char_traits<char>::length(scheme));
      rest = slash == std::string::npos ? "" : url.substr(slash);
      break;
    }
  }
  size_t from = 0;
  while (from < rest.size() && rest[from] == '/') ++from;
  rest.erase(0, from);
  if (rest.empty() || rest[0] == '?' || rest[0] == '#') rest.insert(0, "./");
  return rest;
}

}  // namespace pt::web
