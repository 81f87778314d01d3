// Preference files of any content: loading never crashes, and what loads writes back
// and loads again to the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/file_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file per process, removed when the fuzzer exits.
  static const struct Scratch {
    std::string path = "/tmp/pt-fuzz-prefs-" + std::to_string(getpid()) + ".txt";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pt::FilePrefs p(path, nullptr);
  const bool had = p.HasKey("Music");
  const int music = p.GetInt("Music", -12345);
  p.SetInt("Lng", 1);
  pt::FilePrefs again(path, nullptr);
  if (again.GetInt("Lng") != 1 || again.HasKey("Music") != had || again.GetInt("Music", -12345) != music)
    __builtin_trap();
  return 0;
}
