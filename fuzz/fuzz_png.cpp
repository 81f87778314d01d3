// PNG files of any content through the picture reader and the shrinking writer: a
// damaged file is refused with a reason, never read out of bounds. An input that does
// not start with the PNG signature is turned into a well-formed file (valid chunk CRCs
// and zlib stream) whose header fields and scanline bytes come from the input, so the
// fuzzer reaches the unfiltering, palette and shrinking code rather than the CRC check.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/png_image.h"

namespace {

void Be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Chunk(std::string& png, const char* type, const std::string& body) {
  Be32(png, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type, 4) + body;
  png += typed;
  Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string Build(const uint8_t* d, size_t n) {
  if (n < 8) return {};
  static const uint8_t kTypes[] = {0, 2, 3, 4, 6, 1, 5, 7};
  static const uint8_t kDepths[] = {1, 2, 4, 8, 16, 3};
  const uint8_t type = kTypes[d[0] % 8];
  const uint8_t depth = kDepths[d[1] % 6];
  const uint32_t w = 1 + (d[2] | (d[3] << 8)) % 96;
  const uint32_t h = 1 + (d[4] | (d[5] << 8)) % 96;
  const uint8_t interlace = d[6] % 3 == 2 ? 1 : 0;
  const bool palette = d[7] & 1;
  std::string ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(type);
  ihdr += '\0';
  ihdr += '\0';
  ihdr += static_cast<char>(interlace);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", ihdr);
  size_t at = 8;
  if (palette && n > at + 1) {
    const size_t len = std::min<size_t>(3 * (1 + d[at] % 256), n - at - 1);
    Chunk(png, "PLTE", std::string(reinterpret_cast<const char*>(d + at + 1), len));
    at += 1 + len;
  }
  const std::string raw(reinterpret_cast<const char*>(d + at), n - at);
  uLongf cap = compressBound(static_cast<uLong>(raw.size()));
  std::string z(cap, '\0');
  if (compress(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK)
    return {};
  z.resize(cap);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  if (file.rfind("\x89PNG", 0) != 0) file = Build(data, size);
  pt::sdl::PngImage img;
  std::string error;
  if (!img.Read(std::move(file), error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0) __builtin_trap();
  if (static_cast<int64_t>(w) * h > (1 << 22)) return 0;  // keep each run small
  for (int s : {1, 3}) {
    const int tw = std::max(1, w / s), th = std::max(1, h / s);
    std::vector<uint32_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th));
    img.Write(out.data(), tw * 4, tw, th);
  }
  return 0;
}
