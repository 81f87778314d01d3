#include "poems/name_filter.h"

#include <array>
#include <string>

namespace pt {

namespace {

// Compared with the lower-cased name.
constexpr std::array<std::string_view, 24> kLowerCaseWords = {
    "fuck",  "ass",    "sex",        "fxxk",   "shit",  "fxck",  "fuxk",  "bitch",
    "hooker", "whore", "prostitute", "harlot", "loose", "idiot", "fu ck", "on9",
    "on79",  ",",      "/",          "$",      "&",     "\\",    "\"",    "'"};

// Compared with the name as typed.
constexpr std::array<std::string_view, 11> kTypedWords = {
    "淫", "屌", "賤", "閪", "撚", "老母", "白痴", "低能", "低B", "尻", "柒"};

// Lower-cases every character whose lower case is ASCII: A-Z, KELVIN SIGN (U+212A -> k)
// and LATIN CAPITAL LETTER I WITH DOT ABOVE (U+0130 -> i). Every forbidden Latin word is
// ASCII, so no other case mapping can make or break a match.
std::string LowerForMatch(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (s.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else if (s.substr(i, 2) == "\xC4\xB0") {
      out += 'i';
      i += 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// C0 controls, DEL and the C1 controls (U+0080-U+009F, encoded C2 80 - C2 9F).
bool HasControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const unsigned char n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

bool WordInVaild(std::string_view s) {
  if (s.find('|') != std::string_view::npos || HasControlCharacter(s)) return true;
  const std::string lower = LowerForMatch(s);
  for (std::string_view w : kLowerCaseWords) {
    if (lower.find(w) != std::string::npos) return true;
  }
  for (std::string_view w : kTypedWords) {
    if (s.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace pt
