#include "text/utf.h"

#include <utf8.h>

namespace pt {

std::u16string ToU16(std::string_view utf8) {
  std::string fixed;
  if (!utf8::is_valid(utf8.begin(), utf8.end())) {
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(fixed));
    utf8 = fixed;
  }
  std::u16string out;
  utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(out));
  return out;
}

std::string ToU8(std::u16string_view utf16) {
  std::string out;
  try {
    utf8::utf16to8(utf16.begin(), utf16.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    // A lone surrogate: fall back unit by unit, replacing the broken ones.
    out.clear();
    for (char16_t c : utf16) {
      char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
      utf8::append(cp, std::back_inserter(out));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view s) { return utf8::is_valid(s.begin(), s.end()); }

size_t CodePointCount(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

template <class S, class V>
static std::vector<S> SplitImpl(V s, V sep) {
  std::vector<S> out;
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == V::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  return SplitImpl<std::string>(s, sep);
}
std::vector<std::u16string> Split(std::u16string_view s, std::u16string_view sep) {
  return SplitImpl<std::u16string>(s, sep);
}

template <class S, class V>
static S ReplaceImpl(S s, V from, V to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != S::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  return ReplaceImpl(std::move(s), from, to);
}
std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
  return ReplaceImpl(std::move(s), from, to);
}

std::string RemoveAll(std::string s, char c) {
  std::erase(s, c);
  return s;
}

}  // namespace pt
