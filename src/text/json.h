#pragma once
// Writing JSON text: the one string escaper of the tools and the automation driver.
#include <string>
#include <string_view>

namespace pt {

// A JSON string literal (quotes included). Invalid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view s);

}  // namespace pt
