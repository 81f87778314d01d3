#pragma once
// Decimal numbers from text, the same in every locale and on every standard library
// (libc++ has no floating-point from_chars).
#include <string_view>

namespace pt {

// The whole of s as a finite decimal ("0.8", "-2", "1e3"); false for anything else,
// including leading spaces, a leading '+', and trailing characters.
bool ParseDecimal(std::string_view s, double& out);

}  // namespace pt
