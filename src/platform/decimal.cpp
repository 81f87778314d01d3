/*
 * The stream uses the classic locale, and out is written only on success, so a failed call leaves
 * the caller's value untouched.
 */
#include "platform/decimal.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace pt {

bool ParseDecimal(std::string_view s, double& out) {
  if (s.empty() || !(s[0] == '-' || s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return false;
  std::istringstream in{std::string(s)};
  in.imbue(std::locale::classic());
  double v = 0;
  in >> std::noskipws >> v;
  // Reaching eof proves that the whole text was read: "1.5x" stops at the x and fails.
  if (in.fail() || !in.eof() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace pt
