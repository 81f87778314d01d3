// Pictures for the SDL renderer: the PNG reader against libpng's own reader on files of
// every kind and filter, damaged files, and the area shrinker's two arithmetic paths.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/element_kit.h"
#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/picture_scale.h"
#include "platform/sdl/png_image.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"
#include "scenes/opening_cards.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

struct PngSpec {
  const char* what;
  int colourType;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlaced = false;
  int filter = PNG_FILTER_NONE;  // PNG_FILTER_* mask
  bool transparency = false;     // a tRNS chunk
  bool direct = true;            // read without libpng
};

// Pseudo-random pixel bytes, so that every filter has work to do.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::string MakePng(const PngSpec& s, int w, int h) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), s.depth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, s.filter);
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    const int colours = s.depth == 8 ? 200 : 1 << s.depth;
    for (int i = 0; i < colours; ++i)
      palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (s.transparency) {
      for (int i = 0; i < 50; ++i) alphas.push_back(static_cast<png_byte>(i * 5));
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
  } else if (s.transparency) {
    png_color_16 key{};
    key.red = key.green = key.blue = key.gray = 10;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int channels = s.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : s.colourType == PNG_COLOR_TYPE_RGB     ? 3
                       : s.colourType == PNG_COLOR_TYPE_GA      ? 2
                                                                : 1;
  const size_t rowBytes = static_cast<size_t>((w * channels * s.depth + 7) / 8);
  std::vector<uint8_t> pixels = Noise(rowBytes * static_cast<size_t>(h), 7);
  if (s.colourType == PNG_COLOR_TYPE_PALETTE && s.depth == 8)
    for (auto& b : pixels) b = static_cast<uint8_t>(b % 200);
  std::vector<png_bytep> rows;
  for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + static_cast<size_t>(y) * rowBytes);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libpng's reading of a file as ARGB8888 values.
std::vector<uint32_t> Reference(const std::string& file) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&im, file.data(), file.size())) << im.message;
  im.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> out(static_cast<size_t>(im.width) * im.height);
  EXPECT_TRUE(png_image_finish_read(&im, nullptr, out.data(), 0, nullptr)) << im.message;
  return out;
}

TEST(PngImage, ReadsEveryKindAsLibpngDoes) {
  const PngSpec specs[] = {
      {"palette", PNG_COLOR_TYPE_PALETTE},
      {"palette, alpha from tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, PNG_FILTER_NONE, true},
      {"grey, sub filter", PNG_COLOR_TYPE_GRAY, 8, false, PNG_FILTER_SUB},
      {"grey and alpha, up filter", PNG_COLOR_TYPE_GA, 8, false, PNG_FILTER_UP},
      {"RGB, average filter", PNG_COLOR_TYPE_RGB, 8, false, PNG_FILTER_AVG},
      {"RGBA, Paeth filter", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, PNG_FILTER_PAETH},
      {"RGBA, every filter", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, PNG_ALL_FILTERS},
      {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false, PNG_FILTER_NONE, false, false},
      {"palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4, false, PNG_FILTER_NONE, false, false},
      {"RGB, interlaced", PNG_COLOR_TYPE_RGB, 8, true, PNG_FILTER_NONE, false, false},
      {"RGB, colour key", PNG_COLOR_TYPE_RGB, 8, false, PNG_FILTER_NONE, true, false},
  };
  const int w = 37, h = 13;
  for (const PngSpec& s : specs) {
    SCOPED_TRACE(s.what);
    const std::string file = MakePng(s, w, h);
    const std::vector<uint32_t> want = Reference(file);
    PngImage png;
    std::string error;
    ASSERT_TRUE(png.Read(file, error)) << error;
    EXPECT_EQ(png.width(), w);
    EXPECT_EQ(png.height(), h);
    EXPECT_EQ(png.general(), !s.direct);
    bool allOpaque = true;
    for (uint32_t p : want) allOpaque = allOpaque && (p >> 24) == 0xFF;
    if (png.opaque()) {
      EXPECT_TRUE(allOpaque) << "said opaque with transparent pixels";
    }
    std::vector<uint32_t> got(want.size(), 0x12345678);
    png.Write(got.data(), w * 4, w, h);
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "first pixel " << std::hex << got[0] << " want " << want[0];
  }
}

TEST(PngImage, RefusesDamagedFiles) {
  const std::string good = MakePng({"rgb", PNG_COLOR_TYPE_RGB, 8, false, PNG_ALL_FILTERS}, 40, 20);
  // Offsets: signature 8, IHDR chunk 25, then the first IDAT chunk (length, type, data).
  const size_t idatData = 8 + 25 + 8;
  ASSERT_EQ(good.compare(8 + 25 + 4, 4, "IDAT"), 0);
  std::string flipped = good;
  flipped[idatData + 3] = static_cast<char>(flipped[idatData + 3] ^ 0x40);
  // The same damage with a CRC that matches it: the image data itself is bad.
  std::string recrc = flipped;
  const uint32_t len = (uint32_t{static_cast<uint8_t>(good[33])} << 24) | (uint32_t{static_cast<uint8_t>(good[34])} << 16) |
                       (uint32_t{static_cast<uint8_t>(good[35])} << 8) | static_cast<uint8_t>(good[36]);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(recrc.data() + 8 + 25 + 4), len + 4);
  for (int i = 0; i < 4; ++i) recrc[idatData + len + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PNG", std::string(100, 'x')},
      {"cut in the image data", good.substr(0, good.size() / 2)},
      {"no end chunk", good.substr(0, good.size() - 12)},
      {"CRC mismatch", flipped},
      {"bad compressed data", recrc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PngImage png;
    std::string error;
    EXPECT_FALSE(png.Read(c.bytes, error));
    EXPECT_FALSE(error.empty());
  }
  PngImage png;
  std::string error;
  EXPECT_TRUE(png.Read(good, error)) << error;
}

// The opaque path (16-bit sums, SIMD across) and the alpha-weighted path (64-bit sums)
// are separate arithmetic; on an opaque picture they must agree to within a level.
// The opening cards stand on the paper the scene fills the window with wherever the window's
// shape leaves room round a card (a tablet, a phone held upright): each card's edge is that
// very colour, so no seam shows where the card ends.
TEST(OpeningCards, EdgesAreThePaperAroundThem) {
  auto byte = [](float c) { return static_cast<uint32_t>(std::lround(c * 255)); };
  const uint32_t paper = 0xFF000000u | byte(kit::kPaper.r) << 16 | byte(kit::kPaper.g) << 8 | byte(kit::kPaper.b);
  for (const char* card : {"opening_title", "opening_howto"})
    for (const char* lang : {"_chs", "_eng"})
      for (const char* copy : {"", "@1280"}) {
        const std::string name = std::string(card) + lang + copy + ".png";
        SCOPED_TRACE(name);
        std::ifstream in(std::string(PT_ASSETS_DIR) + "/pictures/" + name, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), {}};
        PngImage image;
        std::string error;
        ASSERT_TRUE(image.Read(file, error)) << error;
        const int w = image.width(), h = image.height();
        const std::vector<uint32_t> pixels = Reference(file);
        int off = 0, edge = 0;
        constexpr int kBand = 4;  // pixels in from each side
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (x < kBand || y < kBand || x >= w - kBand || y >= h - kBand) {
              ++edge;
              off += pixels[static_cast<size_t>(y * w + x)] != paper;
            }
        EXPECT_GT(edge, 0);
        EXPECT_EQ(off, 0) << "of " << edge << " edge pixels";
      }
}

// Upright, the how-to card is cut into parts whose edges fade the paper's texture out over a
// margin: no drawing of either language's picture lies in that margin (or beyond the
// picture), so the cut takes nothing and the fade dims nothing but the paper. Drawing is
// what is darker than the paper's texture ever is.
TEST(OpeningCards, HowToPartsCutOnlyBarePaper) {
  constexpr int kInk = 204;  // the texture's darkest fibres stay lighter
  for (const char* lang : {"_chs", "_eng"}) {
    const std::string name = std::string("opening_howto") + lang + ".png";
    std::ifstream in(std::string(PT_ASSETS_DIR) + "/pictures/" + name, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    PngImage image;
    std::string error;
    ASSERT_TRUE(image.Read(file, error)) << error;
    ASSERT_EQ(image.width(), 1920);  // the parts are given on the picture drawn 1920 wide
    const int w = image.width(), h = image.height();
    const std::vector<uint32_t> pixels = Reference(file);
    for (const HowToPart& part : HowToUprightParts()) {
      SCOPED_TRACE(name + " " + part.name);
      const int x0 = static_cast<int>(part.rect.x), y0 = static_cast<int>(part.rect.y);
      const int x1 = static_cast<int>(part.rect.x + part.rect.w), y1 = static_cast<int>(part.rect.y + part.rect.h);
      EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h);
      const int m = static_cast<int>(std::ceil(kHowToFeather));
      int inked = 0, first = -1;
      for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
          if (x >= x0 + m && x < x1 - m && y >= y0 + m && y < y1 - m) continue;
          const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
          const int luma = (299 * static_cast<int>(p >> 16 & 0xFF) + 587 * static_cast<int>(p >> 8 & 0xFF) +
                            114 * static_cast<int>(p & 0xFF)) / 1000;
          if (luma < kInk && inked++ == 0) first = y * w + x;
        }
      EXPECT_EQ(inked, 0) << "drawing in the margin, the first at x " << first % w << " y " << first / w;
    }
  }
}

TEST(AreaShrinker, OpaqueAndAlphaPathsAgree) {
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{1920, 12, 1280, 8}, {300, 7, 200, 3}, {97, 5, 31, 4}, {64, 4, 64, 4}, {10, 10, 1, 1}};
  for (const auto& sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.sw) + "x" + std::to_string(sz.sh) + " -> " + std::to_string(sz.dw) + "x" +
                 std::to_string(sz.dh));
    std::vector<uint8_t> noise = Noise(static_cast<size_t>(sz.sw * sz.sh) * 4, 11);
    std::vector<uint32_t> src(static_cast<size_t>(sz.sw * sz.sh));
    for (size_t i = 0; i < src.size(); ++i)
      src[i] = 0xFF000000u | (uint32_t{noise[4 * i]} << 16) | (uint32_t{noise[4 * i + 1]} << 8) | noise[4 * i + 2];
    auto run = [&](bool opaque) {
      std::vector<uint32_t> out(static_cast<size_t>(sz.dw * sz.dh));
      int next = 0;
      AreaShrinker(sz.sw, sz.sh, sz.dw, sz.dh, opaque)
          .Run(
              [&](int y, uint32_t* row) {
                EXPECT_EQ(y, next++);  // each row once, in order
                std::copy_n(src.data() + static_cast<size_t>(y * sz.sw), sz.sw, row);
              },
              out.data(), sz.dw * 4);
      EXPECT_EQ(next, sz.sh);
      return out;
    };
    const std::vector<uint32_t> fast = run(true), exact = run(false);
    int worst = 0;
    for (size_t i = 0; i < fast.size(); ++i)
      for (int shift : {0, 8, 16, 24})
        worst = std::max(worst, std::abs(static_cast<int>((fast[i] >> shift) & 0xFF) - static_cast<int>((exact[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 1);
    // A 1:1 size copies.
    if (sz.sw == sz.dw && sz.sh == sz.dh) {
      EXPECT_EQ(fast, src);
    }
  }
}

// A 480 x 270 window under the dummy driver (canvas scale 1/4) with pictures in memory.
class SdlRendererPictures : public SdlWindowTest {
 protected:
  SdlRendererPictures() : SdlWindowTest(480, 270) {}
  // The bytes of a PNG file holding w x h RGB pixels, made in memory: a file at a fixed
  // path would be shared with every other test process running at the same time.
  static std::string EncodeRgb(const std::vector<uint8_t>& rgb, int w, int h) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    im.width = static_cast<png_uint_32>(w);
    im.height = static_cast<png_uint_32>(h);
    im.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(im, size, 0, rgb.data(), w * 3, nullptr)) << im.message;
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&im, out.data(), &size, 0, rgb.data(), w * 3, nullptr)) << im.message;
    out.resize(size);
    return out;
  }
};

// An opaque picture is copied when drawn opaque and blended when faded, shrunk to the
// size it is drawn at; a file that is no PNG is said once and then skipped.
TEST_F(SdlRendererPictures, OpaquePicturesAreCopiedUnlessFaded) {
  // 64 x 32: the left half red, the right half green.
  std::vector<uint8_t> rgb(64 * 32 * 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) rgb[static_cast<size_t>((y * 64 + x) * 3 + (x < 32 ? 0 : 1))] = 255;
  resources_.files["pic.png"] = EncodeRgb(rgb, 64, 32);
  resources_.files["bad.png"] = "not a picture";
  CaptureLog log;
  SdlRenderer r(window_.renderer(), &resources_, fonts_, &log);
  auto draw = [&](float alpha) {
    r.BeginFrame(window_.CurrentLetterbox());
    r.FillRect({0, 0, 1920, 1080}, {0, 0, 1, 1}, 0);
    r.DrawPicture({"pic.png", 64, 32}, {0, 0, 128, 64}, {1, 1, 1, alpha});  // 32 x 16 window pixels
    r.DrawPicture({"bad.png", 64, 32}, {400, 0, 128, 64}, {1, 1, 1, 1});
    r.EndFrame();
  };
  draw(1);
  EXPECT_EQ(At(8, 262), (Pixel{255, 0, 0}));  // canvas y = 0 is the window's last row
  EXPECT_EQ(At(24, 262), (Pixel{0, 255, 0}));
  EXPECT_EQ(At(40, 262), (Pixel{0, 0, 255}));  // beside the picture
  draw(0.5f);
  const Pixel faded = At(8, 262);
  EXPECT_NEAR(faded.r, 128, 2);
  EXPECT_NEAR(faded.b, 127, 2);
  draw(1);
  EXPECT_EQ(At(8, 262), (Pixel{255, 0, 0}));
  int said = 0;
  for (const std::string& line : log.lines) said += line.find("bad.png") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// A smaller copy shipped beside a picture ("name@1280.png") is read when it is still at
// least the drawn size; a picture drawn larger than the copy reads the original.
TEST_F(SdlRendererPictures, SmallerCopyIsReadWhenItIsLargeEnough) {
  auto solid = [](int w, int h, int channel) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    for (size_t i = static_cast<size_t>(channel); i < rgb.size(); i += 3) rgb[i] = 255;
    return EncodeRgb(rgb, w, h);
  };
  resources_.files["card.png"] = solid(400, 200, 0);     // red original
  resources_.files["card@1280.png"] = solid(40, 20, 2);  // blue copy
  SdlRenderer& r = Renderer();
  auto draw = [&](Rect where) {
    r.BeginFrame(window_.CurrentLetterbox());
    r.FillRect({0, 0, 1920, 1080}, {0, 0, 0, 1}, 0);
    r.DrawPicture({"card.png", 400, 200}, where, {1, 1, 1, 1});
    r.EndFrame();
  };
  draw({0, 0, 128, 64});  // 32 x 16 window pixels: the copy is large enough
  EXPECT_EQ(At(8, 262), (Pixel{0, 0, 255}));
  draw({0, 0, 800, 400});  // 200 x 100 window pixels: larger than the copy
  EXPECT_EQ(At(8, 262), (Pixel{255, 0, 0}));
}

// A picture no frame has drawn for a while is let go, whatever room the budget has left,
// and read again when it is next drawn; one drawn all along stays.
TEST_F(SdlRendererPictures, PicturesNotDrawnForAWhileAreReleased) {
  std::vector<uint8_t> red(16 * 16 * 3);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  resources_.files["card.png"] = EncodeRgb(red, 16, 16);
  resources_.files["seal.png"] = EncodeRgb(red, 16, 16);
  SdlRenderer& r = Renderer();
  const PictureKey card{"card.png", 16, 16}, seal{"seal.png", 16, 16};
  auto frame = [&](uint64_t ms, bool withCard) {
    r.BeginFrame(window_.CurrentLetterbox(), ms);
    r.DrawPicture({"seal.png", 16, 16}, {0, 0, 64, 64}, {1, 1, 1, 1});
    if (withCard) r.DrawPicture({"card.png", 16, 16}, {200, 0, 64, 64}, {1, 1, 1, 1});
    r.EndFrame();
  };
  const uint64_t start = 100000, idle = SdlRenderer::kPictureIdleMs;
  frame(start, true);
  const struct {
    uint64_t ms;
    bool withCard, cardKept;
  } frames[] = {
      {start + idle / 2, false, true},      // not drawn for a moment: kept
      {start + idle, false, true},          // exactly the idle time: kept
      {start + idle + 16, false, false},    // longer: let go
      {start + idle + 32, true, true},      // drawn again: read again
      {start + 2 * idle, false, true},      // the idle time counts from the last drawing
      {start + 3 * idle + 33, false, false},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(std::to_string(f.ms - start) + " ms");
    frame(f.ms, f.withCard);
    EXPECT_EQ(r.pictureCache().Contains(card), f.cardKept);
    EXPECT_TRUE(r.pictureCache().Contains(seal));
  }
}

}  // namespace
}  // namespace pt::sdl
