#include "poems/name_filter.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include <utf8.h>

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

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Characters that turn the text after them around (bidi embeddings, overrides and
// isolates) or break the line a name is shown on: refused wherever they stand.
constexpr CodePointRange kNeverInAName[] = {{0x2028, 0x202E}, {0x2066, 0x2069}};

// Characters that show nothing by themselves: the spaces (White_Space), the default-
// ignorable ones (zero-width spaces and joiners, direction marks, the Hangul fillers,
// variation selectors, tags) and the blank Braille pattern. Kept in order.
constexpr CodePointRange kBlank[] = {
    {0x20, 0x20},       {0xA0, 0xA0},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x202F, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Marks drawn on the character before them; a name of marks alone has nothing to see.
constexpr CodePointRange kMarks[] = {
#include "poems/combining_marks.inc"
};

template <size_t N>
bool In(const CodePointRange (&table)[N], char32_t cp) {
  const CodePointRange* r =
      std::upper_bound(table, table + N, cp, [](char32_t c, const CodePointRange& x) { return c < x.first; });
  return r != table && cp <= (r - 1)->last;
}

// True when the name turns text around or breaks its line, or when nothing of it would
// show: spaces, zero-width and joining characters, fillers and marks alone. Broken UTF-8
// counts as U+FFFD, which shows.
bool UnseenOrTurning(std::string_view s) {
  std::string fixed;
  if (!utf8::is_valid(s.begin(), s.end())) {
    utf8::replace_invalid(s.begin(), s.end(), std::back_inserter(fixed));
    s = fixed;
  }
  bool visible = false;
  for (auto it = s.begin(); it != s.end();) {
    const char32_t cp = utf8::unchecked::next(it);
    if (In(kNeverInAName, cp)) return true;
    if (!In(kBlank, cp) && !In(kMarks, cp)) visible = true;
  }
  return !visible;
}

}  // namespace

bool WordInVaild(std::string_view s) {
  if (s.find('|') != std::string_view::npos || HasControlCharacter(s) || UnseenOrTurning(s)) return true;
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
