#pragma once
// Size mark-up of labels: "title <size=201>author</size>".
#include <string>
#include <vector>

namespace pt {

struct TextRun {
  std::string text;  // UTF-8, may hold "\n"
  float size = 0;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits text into runs of one size. Tags that are not well-formed stay as text;
// an unclosed tag runs to the end.
std::vector<TextRun> ParseSizeMarkup(const std::string& text, float baseSize);
std::string StripMarkup(const std::string& text);

}  // namespace pt
