/*
 * Reads a PNG picture's pixel size from its header, without decoding the image.
 */
#include <cstdint>

#include "platform/services.h"

namespace pt {

std::optional<std::string> Resources::LoadPrefix(const std::string& path, size_t n) {
  std::optional<std::string> bytes = LoadBytes(path);
  // A file shorter than n comes back whole, so callers must check the length.
  if (bytes && bytes->size() > n) bytes->resize(n);
  return bytes;
}

Picture Resources::LoadPicture(const std::string& path) {
  Picture p;
  p.path = path;
  // The signature and the IHDR chunk's width and height are the first 24 bytes.
  std::optional<std::string> bytes = LoadPrefix(path, 24);
  static const char kSig[] = "\x89PNG\r\n\x1a\n";
  // On a mismatch the picture keeps its path and its default size.
  if (!bytes || bytes->size() < 24 || bytes->compare(0, 8, kSig, 8) != 0 || bytes->compare(12, 4, "IHDR") != 0)
    return p;
  auto be32 = [&](size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data() + at);
    // Big-endian: bytes 0, 0, 2, 88 give 2 * 256 + 88 = 600.
    return static_cast<int>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  };
  p.width = be32(16);
  p.height = be32(20);
  return p;
}

}  // namespace pt
