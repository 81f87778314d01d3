/*
 * Parses arbitrary bytes as size markup and traps on any run with no text or no positive size.
 */
#include <cstdint>
#include <string>

#include "platform/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const pt::TextRun& r : pt::ParseSizeMarkup(text, 40))
    if (!(r.size > 0) || r.text.empty()) __builtin_trap();
  (void)pt::StripMarkup(text);
  return 0;
}
