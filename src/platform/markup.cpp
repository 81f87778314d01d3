/*
 * Scans the text once, gathering characters in cur while a stack holds the open sizes, its top
 * applying to cur. StripMarkup joins the texts of the same runs.
 */
#include "platform/markup.h"

#include <cstdlib>

namespace pt {

std::vector<TextRun> ParseSizeMarkup(const std::string& text, float baseSize) {
  std::vector<TextRun> runs;
  // The base size is never popped, so a stray closing tag stays as text.
  std::vector<float> stack{baseSize};
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) runs.push_back({cur, stack.back()});
    cur.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 6, "<size=") == 0) {
      size_t close = text.find('>', i);
      if (close != std::string::npos) {
        std::string num = text.substr(i + 6, close - i - 6);
        char* end = nullptr;
        double v = std::strtod(num.c_str(), &end);
        // The whole value must parse: "<size=20px>" is kept as text.
        if (!num.empty() && end && *end == '\0' && v > 0) {
          // Before the push, or the pending text would take the new size.
          flush();
          stack.push_back(static_cast<float>(v));
          i = close + 1;
          continue;
        }
      }
    } else if (text.compare(i, 7, "</size>") == 0 && stack.size() > 1) {
      flush();
      stack.pop_back();
      i += 7;
      continue;
    }
    cur += text[i++];
  }
  flush();
  return runs;
}

std::string StripMarkup(const std::string& text) {
  std::string out;
  for (auto& r : ParseSizeMarkup(text, 1)) out += r.text;
  return out;
}

}  // namespace pt
