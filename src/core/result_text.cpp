/*
 * Formats whole seconds for the running clock and the result panel, and turns a count of wrong
 * parts into a percentage; the functions share no state.
 */
#include "core/result_text.h"

namespace pt {

std::string ClockText(float seconds) {
  const int t = static_cast<int>(seconds);
  const int m = t / 60;
  const int s = t % 60;
  return std::string(t < 600 ? "0" : "") + std::to_string(m) + ":" + (s <= 9 ? "0" : "") + std::to_string(s);
}

std::string ResultTimeText(int secs) {
  const int m = secs / 60;
  const int s = secs % 60;
  return std::string(secs < 600 ? "0" : "") + std::to_string(m) + " : " + (s <= 9 ? "0" : "") + std::to_string(s);
}

// With 7 parts and 2 wrong, 5/7 gives 71.4, returned as 71.
int CorrectPercent(int totalPoemPart, int wrong) {
  if (totalPoemPart <= 0) return 100;  // nothing to get wrong
  const float ratio = static_cast<float>(totalPoemPart - wrong) / static_cast<float>(totalPoemPart);
  return static_cast<int>(ratio * 100.0f);
}

}  // namespace pt
