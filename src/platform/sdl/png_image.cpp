/*
 * Decodes a PNG held in memory and hands it out as ARGB8888 rows. Read walks the chunks and takes
 * one of two routes: the direct one packs the IDAT bodies together, inflates them into raw_ and
 * unfilters from the top row down, while ReadGeneral lets libpng fill argb_. Row hides which one
 * ran, testing argb_ first and otherwise converting a raw_ row by colour type. Write draws on Row,
 * straight or through AreaShrinker, so it needs a Read that returned true. WritePngRgb stands
 * apart and shares no state with the class.
 */
#include "platform/sdl/png_image.h"

#include <png.h>
#include <zlib.h>
#if PT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <SDL_endian.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sdl/picture_scale.h"

namespace pt::sdl {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t Crc(const uint8_t* p, size_t n) {
#if PT_HAVE_LIBDEFLATE
  return libdeflate_crc32(0, p, n);
#else
  return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
#endif
}

// Inflates a zlib stream into exactly n bytes.
bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t n) {
#if PT_HAVE_LIBDEFLATE
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return false;
  size_t got = 0;
  // Given a pointer for the count, libdeflate reports success even when the stream ends early, so
  // got must be compared with n as well.
  const libdeflate_result r = libdeflate_zlib_decompress(d, in, inSize, out, n, &got);
  libdeflate_free_decompressor(d);
  return r == LIBDEFLATE_SUCCESS && got == n;
#else
  uLongf got = static_cast<uLongf>(n);
  return uncompress(out, &got, in, static_cast<uLong>(inSize)) == Z_OK && got == n;
#endif
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest a + b - c, ties going to
// a, then b. With 50, 60 and 40 the estimate is 70 and the distances are 20, 10 and 30, so 60 is
// returned.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the filter of one row in place; prev is the row above, already unfiltered (or
// null for the first).
bool Unfilter(uint8_t* row, const uint8_t* prev, size_t n, int bpp) {
  // The caller passes row one byte past the filter byte, so index -1 is still inside the stride.
  const uint8_t filter = row[-1];
  const size_t b = static_cast<size_t>(bpp);
  switch (filter) {
    case 0: return true;
    case 1:
      // The first pixel has no left neighbour, which counts as 0, so its bytes stay as they are.
      for (size_t i = b; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - b]);
      return true;
    case 2:
      if (prev)
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= b ? row[i - b] : 0, up = prev ? prev[i] : 0;
        row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= b ? row[i - b] : 0, up = prev ? prev[i] : 0, ul = (prev && i >= b) ? prev[i - b] : 0;
        row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, ul));
      }
      return true;
    default: return false;
  }
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Larger pictures than this are refused rather than allocated.
constexpr uint32_t kMaxSide = 16384;

}  // namespace

bool PngImage::Read(std::string file, std::string& error) {
  auto* data = reinterpret_cast<uint8_t*>(file.data());
  const size_t size = file.size();
  // The 8 signature bytes plus an IHDR chunk: 13 bytes of body and 12 of length, type and CRC.
  if (size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  // Walk the chunks, checking each one's CRC and gathering the image data at the front
  // of the buffer (it only ever moves towards the start).
  size_t at = 8, idat = 0;
  bool header = false, end = false, direct = true;
  int depth = 0, interlace = 0, paletteSize = 0;
  while (!end) {
    // An empty chunk still takes 12 bytes; this check also keeps size - at - 12 below from
    // wrapping round.
    if (at + 12 > size) {
      error = "truncated";
      return false;
    }
    const uint32_t len = Be32(data + at);
    if (len > size - at - 12) {
      error = "truncated";
      return false;
    }
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    // The CRC covers the 4 type bytes and the body, not the length.
    if (Crc(type, len + 4) != Be32(body + len)) {
      error = "damaged (CRC mismatch)";
      return false;
    }
    if (!header && std::memcmp(type, "IHDR", 4) != 0) {
      error = "no header";
      return false;
    }
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len != 13 || header) {
        error = "bad header";
        return false;
      }
      header = true;
      const uint32_t w = Be32(body), h = Be32(body + 4);
      depth = body[8], colourType_ = body[9], interlace = body[12];
      if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || body[10] != 0 || body[11] != 0) {
        error = "unsupported header";
        return false;
      }
      w_ = static_cast<int>(w), h_ = static_cast<int>(h);
      // Indexed by colour type; the zeros mark 1 and 5, which do not exist. Type 3 has one byte a
      // pixel, the palette index.
      static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
      if (colourType_ > 6 || kChannels[colourType_] == 0) {
        error = "bad colour type";
        return false;
      }
      bpp_ = kChannels[colourType_];
      direct = depth == 8 && interlace == 0;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // At 3 bytes an entry, 768 is 256 entries, all that palette_ holds.
      if (len % 3 != 0 || len > 768) {
        error = "bad palette";
        return false;
      }
      paletteSize = static_cast<int>(len / 3);
      for (int i = 0; i < paletteSize; ++i) {
        const uint8_t* c = body + 3 * i;
        palette_[static_cast<size_t>(i)] = 0xFF000000u | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
      }
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (colourType_ != 3) {
        direct = false;  // a colour key: libpng's reader turns it into alpha
      } else {
        // Only the alpha byte changes, and a tRNS shorter than the palette leaves the later
        // entries opaque.
        for (uint32_t i = 0; i < len && i < 256; ++i)
          palette_[i] = (palette_[i] & 0x00FFFFFFu) | (uint32_t{body[i]} << 24);
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The header and tRNS come first, so the path is known by now.
      if (direct) std::memmove(data + idat, body, len);
      idat += len;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      end = true;
    } else if (!(type[0] & 0x20)) {
      // Bit 0x20 of the first letter is set in lower case, the mark of an optional chunk, so tEXt
      // is passed over while an unknown capital stops the read.
      error = std::string("unknown critical chunk ") + std::string(reinterpret_cast<const char*>(type), 4);
      return false;
    }
    at += 12 + len;
  }
  if (colourType_ == 3 && paletteSize == 0) {
    error = "no palette";
    return false;
  }
  // libpng parses the buffer again from its signature, which is why the IDAT branch moves nothing
  // when direct is false.
  if (!direct) return ReadGeneral(file, error);
  opaque_ = colourType_ == 0 || colourType_ == 2;
  if (colourType_ == 3) {
    opaque_ = true;
    for (int i = 0; i < paletteSize; ++i) opaque_ = opaque_ && (palette_[static_cast<size_t>(i)] >> 24) == 0xFF;
  }
  const size_t rowBytes = static_cast<size_t>(w_) * static_cast<size_t>(bpp_);
  stride_ = rowBytes + 1;
  // With both sides capped at kMaxSide and at most 4 bytes a pixel this stays near 1 GiB, within a
  // 32-bit size_t.
  const size_t rawSize = stride_ * static_cast<size_t>(h_);
  raw_.reset(new (std::nothrow) uint8_t[rawSize]);
  if (!raw_) {
    error = "out of memory";
    return false;
  }
  const bool inflated = Inflate(data, idat, raw_.get(), rawSize);
  std::string().swap(file);  // the compressed bytes are no longer needed
  if (!inflated) {
    raw_.reset();
    error = "damaged image data";
    return false;
  }
  const uint8_t* prev = nullptr;
  // Top to bottom, because filters 2 to 4 use the bytes of the row above in their finished form.
  for (int y = 0; y < h_; ++y) {
    uint8_t* row = raw_.get() + static_cast<size_t>(y) * stride_ + 1;
    if (!Unfilter(row, prev, rowBytes, bpp_)) {
      raw_.reset();
      error = "bad row filter";
      return false;
    }
    prev = row;
  }
  return true;
}

bool PngImage::ReadGeneral(const std::string& file, std::string& error) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, file.data(), file.size())) {
    error = im.message;
    return false;
  }
  // Taken before im.format is overwritten below with an output format that always has alpha.
  opaque_ = (im.format & PNG_FORMAT_FLAG_ALPHA) == 0;
  // ARGB8888 as 32-bit values: B, G, R, A in memory on little-endian machines.
  im.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  w_ = static_cast<int>(im.width), h_ = static_cast<int>(im.height);
  argb_.resize(static_cast<size_t>(w_) * static_cast<size_t>(h_));
  // A row stride of 0 means rows packed without gaps, as the y * w_ in Row expects.
  if (!png_image_finish_read(&im, nullptr, argb_.data(), 0, nullptr)) {
    error = im.message;
    argb_.clear();
    png_image_free(&im);
    return false;
  }
  return true;
}

void PngImage::Row(int y, uint32_t* out) const {
  if (!argb_.empty()) {
    std::copy_n(argb_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_), w_, out);
    return;
  }
  const uint8_t* r = raw_.get() + static_cast<size_t>(y) * stride_ + 1;
  switch (colourType_) {
    case 3:
      for (int x = 0; x < w_; ++x) out[x] = palette_[r[x]];
      break;
    case 0:
      // The multiplication copies the grey level into all three colour bytes: 0x80 becomes
      // 0x808080.
      for (int x = 0; x < w_; ++x) out[x] = 0xFF000000u | (uint32_t{r[x]} * 0x010101u);
      break;
    case 4:
      for (int x = 0; x < w_; ++x, r += 2) out[x] = (uint32_t{r[1]} << 24) | (uint32_t{r[0]} * 0x010101u);
      break;
    case 2:
      for (int x = 0; x < w_; ++x, r += 3) out[x] = 0xFF000000u | (uint32_t{r[0]} << 16) | (uint32_t{r[1]} << 8) | r[2];
      break;
    default:
      for (int x = 0; x < w_; ++x, r += 4)
        out[x] = (uint32_t{r[3]} << 24) | (uint32_t{r[0]} << 16) | (uint32_t{r[1]} << 8) | r[2];
  }
}

void PngImage::Write(void* pixels, int pitch, int w, int h) const {
  if (w == w_ && h == h_) {
    for (int y = 0; y < h; ++y)
      Row(y, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitch)));
    return;
  }
  AreaShrinker(w_, h_, w, h, opaque_).Run([this](int y, uint32_t* row) { Row(y, row); }, pixels, pitch);
}

bool WritePngRgb(const std::string& path, const void* pixels, int w, int h, int pitch, std::string& error) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(w);
  im.height = static_cast<png_uint_32>(h);
  im.format = PNG_FORMAT_RGB;
  // libpng counts the stride in components, which are single bytes in this format, so pitch passes
  // through unchanged.
  if (!png_image_write_to_file(&im, path.c_str(), 0, pixels, pitch, nullptr)) {
    error = std::string("cannot write ") + path + ": " + im.message;
    return false;
  }
  return true;
}

}  // namespace pt::sdl
