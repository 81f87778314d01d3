/*
 * Parses arbitrary bytes as settings and traps unless the resulting device is exactly "Android" or
 * "IOS", even for malformed input.
 */
#include <cstdint>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> problems;
  pt::AppSettings s = pt::AppSettings::Parse(std::string(reinterpret_cast<const char*>(data), size), &problems);
  if (s.device != "Android" && s.device != "IOS") __builtin_trap();
  return 0;
}
