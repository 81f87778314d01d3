/*
 * Finds headers and cuts paths as views into the request's text, so a result lasts only as long as
 * that text does.
 */
#include "request.h"

#include <algorithm>

namespace pts {

namespace {
bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

std::string_view Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (SameName(k, name)) return v;
  return {};
}

// Without a '?', find returns npos and substr keeps the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace pts
