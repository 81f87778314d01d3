// The row blends that write into the window's pixels: a fading layer's (the scalar form
// against a floating-point blend, the vector form against the scalar one byte for byte),
// and a translucent fill's (against SDL's own software fill, and through the renderer).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "platform/sdl/layer_blend.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

int Channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// The alpha is rounded to 0..256 and the product truncated: less
// than two steps from the exact blend, never more.
TEST(LayerBlend, ScalarIsWithinTwoStepsOfTheExactBlend) {
  std::mt19937 rng(7);
  for (uint32_t m : {0u, 1u, 77u, 128u, 254u, 255u}) {
    for (int i = 0; i < 4000; ++i) {
      const uint32_t s = rng(), d = rng();
      uint32_t out = d;
      BlendRowScalar(&s, &out, 1, m);
      EXPECT_EQ(out >> 24, d >> 24) << "the window's top byte is kept";
      const double a = static_cast<double>(s >> 24) * m / (255.0 * 255.0);
      for (int shift : {0, 8, 16}) {
        const double want = Channel(d, shift) + (Channel(s, shift) - Channel(d, shift)) * a;
        EXPECT_LT(std::abs(Channel(out, shift) - want), 2.0)
            << std::hex << "s " << s << " d " << d << " m " << std::dec << m << " channel " << shift;
      }
    }
  }
}

TEST(LayerBlend, EndsOfTheAlphaRange) {
  struct Case {
    uint32_t s, d, m, want;
  };
  const Case cases[] = {
      {0xFF123456, 0xAA654321, 255, 0xAA123456},  // opaque at full alpha: the layer's colour
      {0xFF123456, 0xAA654321, 0, 0xAA654321},    // layer alpha 0: the window's
      {0x00FFFFFF, 0x00000000, 255, 0x00000000},  // a clear pixel: the window's, whatever its colour
      {0xFFFFFFFF, 0xFF000000, 255, 0xFFFFFFFF},
      {0xFF000000, 0x00FFFFFF, 255, 0x00000000},
  };
  for (const Case& c : cases) {
    uint32_t out = c.d;
    BlendRowScalar(&c.s, &out, 1, c.m);
    EXPECT_EQ(out, c.want) << std::hex << c.s << " over " << c.d << " at " << c.m;
    out = c.d;
    BlendRow(&c.s, &out, 1, c.m);
    EXPECT_EQ(out, c.want) << std::hex << c.s << " over " << c.d << " at " << c.m;
  }
}

// Rows of every length around the vector width, at every start, with clear, opaque and
// translucent pixels mixed (and runs of four clear ones, which the vector form skips).
TEST(LayerBlend, VectorMatchesScalarByteForByte) {
  std::mt19937 rng(11);
  std::vector<uint32_t> src(64), dst(64), a(64), b(64);
  for (uint32_t m : {0u, 1u, 100u, 200u, 255u}) {
    for (int start = 0; start < 4; ++start) {
      for (int n = 0; n <= 37; ++n) {
        for (size_t i = 0; i < src.size(); ++i) {
          const uint32_t kind = rng() % 4;
          const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
          src[i] = (alpha << 24) | (rng() & 0xFFFFFF);
          if (i % 16 < 5 && n > 20) src[i] = 0;  // clear runs
          dst[i] = rng();
        }
        a = dst;
        BlendRowScalar(src.data() + start, a.data() + start, n, m);
        for (const BlendRowForm& form : BlendRowForms()) {
          b = dst;
          form.blend(src.data() + start, b.data() + start, n, m);
          ASSERT_EQ(a, b) << form.name << " m " << m << " start " << start << " n " << n;
        }
        b = dst;
        BlendRow(src.data() + start, b.data() + start, n, m);
        ASSERT_EQ(a, b) << "m " << m << " start " << start << " n " << n;
      }
    }
  }
}

// One colour (a layer's base) against BlendRow of a row of that colour, over rows that hold
// runs of the colour already (with other top bytes), which the vector form leaves alone.
TEST(LayerBlend, SolidMatchesARowOfItsColourByteForByte) {
  std::mt19937 rng(3);
  std::vector<uint32_t> dst(80), row(80), a(80), b(80);
  for (uint32_t pixel : {0xFFF3EAD3u, 0xFF000000u, 0x80123456u, 0x00FFFFFFu}) {
    for (uint32_t m : {0u, 1u, 128u, 250u, 255u}) {
      for (size_t i = 0; i < dst.size(); ++i)
        dst[i] = (i / 8) % 3 == 0 ? (rng() & 0xFF000000u) | (pixel & 0xFFFFFF) : rng();
      dst[20] = pixel ^ 1;  // one pixel off in a run of the colour
      std::fill(row.begin(), row.end(), pixel);
      for (int start : {0, 3}) {
        for (int n : {0, 5, 8, 16, 23, 64, 77}) {
          a = dst;
          BlendRowScalar(row.data(), a.data() + start, n, m);
          std::vector<BlendSolidRowForm> forms = BlendSolidRowForms();
          forms.push_back({"dispatched", BlendSolidRow});
          for (const BlendSolidRowForm& form : forms) {
            b = dst;
            form.blend(pixel, b.data() + start, n, m);
            ASSERT_EQ(a, b) << form.name << std::hex << " colour " << pixel << std::dec << " m " << m << " n " << n;
          }
        }
      }
    }
  }
}

// Every weight the vector forms can meet: each layer alpha m with each pixel alpha (a row
// holding them all), rows of opaque pixels only (which take the row's one weight), and one
// colour of each alpha as a base.
TEST(LayerBlend, VectorFormsMatchScalarAtEveryWeight) {
  std::mt19937 rng(5);
  std::vector<uint32_t> everyAlpha(256), opaque(256), dst(256), a(256), b(256);
  for (uint32_t i = 0; i < 256; ++i) everyAlpha[i] = (i << 24) | (rng() & 0xFFFFFF);
  for (uint32_t& px : opaque) px = 0xFF000000u | (rng() & 0xFFFFFF);
  for (uint32_t& px : dst) px = rng();
  for (uint32_t m = 0; m < 256; ++m) {
    for (const std::vector<uint32_t>* src : {&everyAlpha, &opaque}) {
      a = dst;
      BlendRowScalar(src->data(), a.data(), 256, m);
      for (const BlendRowForm& form : BlendRowForms()) {
        b = dst;
        form.blend(src->data(), b.data(), 256, m);
        ASSERT_EQ(a, b) << form.name << " m " << m << (src == &opaque ? " opaque row" : " every alpha");
      }
    }
    for (uint32_t sa = 0; sa < 256; ++sa) {
      const uint32_t pixel = (sa << 24) | (rng() & 0xFFFFFF);
      a = dst;
      BlendSolidRowScalar(pixel, a.data(), 40, m);
      for (const BlendSolidRowForm& form : BlendSolidRowForms()) {
        b = dst;
        form.blend(pixel, b.data(), 40, m);
        ASSERT_EQ(a, b) << form.name << std::hex << " colour " << pixel << std::dec << " m " << m;
      }
    }
  }
}

// A layer's row as runs: stretches of one colour (opaque, translucent, clear), text-like
// noise and lone pixels, the span starting and ending anywhere. Blending the runs, cut to a
// part of the row or not, their pixels read in place or packed, gives the bytes of blending
// the whole row pixel by pixel.
TEST(LayerRuns, BlendToTheBytesOfTheWholeRow) {
  std::mt19937 rng(13);
  const uint32_t colours[] = {0xFFF3EAD3u, 0xFF2B2B2Bu, 0x80C04020u, 0x00000000u};
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 700);
    std::vector<uint32_t> row(static_cast<size_t>(n));
    for (int x = 0; x < n;) {
      const int len = std::min(n - x, 1 + static_cast<int>(rng() % (rng() % 3 == 0 ? 6 : 90)));
      const bool noise = rng() % 3 == 0;
      const uint32_t colour = colours[rng() % 4];
      for (int i = x; i < x + len; ++i) row[static_cast<size_t>(i)] = noise ? rng() : colour;
      x += len;
    }
    const int first = static_cast<int>(rng() % static_cast<uint32_t>(n));
    const int last = first + 1 + static_cast<int>(rng() % static_cast<uint32_t>(n - first));
    std::vector<BlendRun> runs;
    FindRuns(row.data(), first, last, runs);
    int at = first;
    for (const BlendRun& r : runs) {
      ASSERT_LE(at, r.x0);
      ASSERT_LT(r.x0, r.x1);
      for (int x = at; x < r.x0; ++x) ASSERT_EQ(row[static_cast<size_t>(x)] >> 24, 0u) << "a pixel left out is clear";
      if (r.solid) {
        for (int x = r.x0; x < r.x1; ++x) ASSERT_EQ(row[static_cast<size_t>(x)], r.pixel);
      }
      at = r.x1;
    }
    ASSERT_LE(at, last);
    for (int x = at; x < last; ++x) ASSERT_EQ(row[static_cast<size_t>(x)] >> 24, 0u) << "a pixel left out is clear";
    const uint32_t m = rng() % 256;
    const int from = static_cast<int>(rng() % static_cast<uint32_t>(n));
    const int to = trial % 2 ? n : from + static_cast<int>(rng() % static_cast<uint32_t>(n - from + 1));
    std::vector<uint32_t> dst(static_cast<size_t>(n));
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = i % 16 < 8 ? colours[rng() % 4] | 0xFF000000u : rng();
    std::vector<uint32_t> want = dst, got = dst;
    const int x0 = std::max(first, from), x1 = std::min(last, to);
    if (x0 < x1) BlendRowScalar(row.data() + x0, want.data() + x0, x1 - x0, m);
    // Read in place, or packed after other pixels.
    std::vector<uint32_t> packed(static_cast<size_t>(trial % 5), 0xFFFFFFFFu);
    if (trial % 3 != 0) PackRuns(row.data(), runs.data(), runs.size(), packed);
    BlendRuns(trial % 3 != 0 ? packed.data() : row.data(), runs.data(), runs.size(), got.data(), from, to, m);
    ASSERT_EQ(want, got) << "trial " << trial << " row of " << n << " span " << first << ".." << last << " cut "
                         << from << ".." << to << " m " << m;
  }
}

// Premultiplied pixels read back from a layer: divided back, clear ones zeroed whatever
// their colour bytes, and the row's span of pixels not clear.
TEST(LayerStraighten, DividesOutAlphaAndFindsTheSpan) {
  struct Case {
    std::vector<uint32_t> row, want;
    std::pair<int, int> span;
  };
  const Case cases[] = {
      {{0x80402010, 0xFF123456, 0x01010000}, {0x80804020, 0xFF123456, 0x01FF0000}, {0, 3}},  // a channel at a: 255
      {{0x00FFFFFF, 0x00000000, 0x40404040, 0x00123456}, {0, 0, 0x40FFFFFF, 0}, {2, 3}},
      {{0x00ABCDEF, 0x00000001}, {0, 0}, {2, 0}},  // all clear
      {{}, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    for (const StraightenRowForm& form : StraightenRowForms()) {
      std::vector<uint32_t> row = c.row;
      EXPECT_EQ(form.straighten(row.data(), static_cast<int>(row.size())), c.span) << form.name;
      EXPECT_EQ(row, c.want) << form.name;
    }
  }
}

// Rows of every length around the vector width, at every start, with runs of opaque and of
// clear pixels (which the vector form takes eight at a time) and translucent ones among them.
TEST(LayerStraighten, VectorMatchesScalarByteForByte) {
  std::mt19937 rng(5);
  std::vector<uint32_t> row(80), a(80), b(80);
  for (int trial = 0; trial < 40; ++trial) {
    for (size_t i = 0; i < row.size(); ++i) {
      const uint32_t run = static_cast<uint32_t>(i / 9 + trial) % 4;  // opaque, clear, mixed, clear colour bytes
      const uint32_t alpha = run == 0 ? 255 : run == 1 ? 0 : run == 2 ? rng() % 256 : 0;
      const uint32_t c = run == 1 ? 0 : rng() & 0xFFFFFF;
      row[i] = (alpha << 24) | c;
    }
    for (int start = 0; start < 8; ++start) {
      for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 40, 63, 72}) {
        a = row;
        const auto want = StraightenRowScalar(a.data() + start, n);
        for (const StraightenRowForm& form : StraightenRowForms()) {
          b = row;
          ASSERT_EQ(form.straighten(b.data() + start, n), want) << form.name << " start " << start << " n " << n;
          ASSERT_EQ(a, b) << form.name << " start " << start << " n " << n;
        }
        b = row;
        ASSERT_EQ(StraightenRow(b.data() + start, n), want);
        ASSERT_EQ(a, b);
      }
    }
  }
}

}  // namespace
}  // namespace pt::sdl

namespace pt::sdl {
namespace {

// Every byte value under every channel, in both window formats, against SDL's own blended
// fill of the same colour: the same 32 bits.
TEST(FillBlend, MatchesSdlsSoftwareFill) {
  for (Uint32 format : {Uint32{SDL_PIXELFORMAT_RGB888}, Uint32{SDL_PIXELFORMAT_ARGB8888}}) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 4, 32, format);
    ASSERT_NE(s, nullptr);
    for (const FillColor c : {FillColor{30, 26, 22, 64}, FillColor{255, 255, 255, 1}, FillColor{0, 0, 0, 254},
                              FillColor{200, 100, 50, 128}, FillColor{12, 250, 99, 224}}) {
      std::vector<uint32_t> before(256 * 4);
      for (int i = 0; i < 256 * 4; ++i) {
        const uint32_t v = static_cast<uint32_t>(i & 255), k = static_cast<uint32_t>(i >> 8);
        before[static_cast<size_t>(i)] = ((v * (k + 1) * 13) & 255) << 24 | v << 16 | (255 - v) << 8 | ((v * 7 + k) & 255);
      }
      for (int y = 0; y < 4; ++y)
        std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, before.data() + y * 256, 256 * 4);
      SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
      ASSERT_NE(r, nullptr);
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
      SDL_RenderFillRect(r, nullptr);
      SDL_RenderPresent(r);
      const bool alpha = format == SDL_PIXELFORMAT_ARGB8888;
      std::vector<FillRowForm> forms = FillRowForms();
      forms.push_back({"dispatched", FillRow});
      for (const FillRowForm& form : forms) {
        std::vector<uint32_t> mine = before;
        // Rows of 251 and 5: every form's tail too.
        for (int y = 0; y < 4; ++y) {
          form.fill(mine.data() + y * 256, 251, c, alpha);
          form.fill(mine.data() + y * 256 + 251, 5, c, alpha);
        }
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 256; ++x) {
            const uint32_t sdl = reinterpret_cast<const uint32_t*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
            ASSERT_EQ(mine[static_cast<size_t>(y * 256 + x)], sdl)
                << SDL_GetPixelFormatName(format) << " colour alpha " << int{c.a} << " at " << x << "," << y
                << " (" << form.name << ")";
          }
      }
      SDL_DestroyRenderer(r);
    }
    SDL_FreeSurface(s);
  }
}

struct ShadeCase {
  const char* name;
  Rect shade;  // design units; at 1920 x 1080 a unit is a pixel, y up
  bool clipped;
};
void PrintTo(const ShadeCase& c, std::ostream* os) { *os << c.name; }

// A large translucent fill, which the renderer blends into the window itself, against the
// same fill cut into tiles small enough for SDL to draw: the same pixels.
class LargeShade : public SdlWindowTest, public ::testing::WithParamInterface<ShadeCase> {
 protected:
  LargeShade() : SdlWindowTest(1920, 1080) { Renderer(); }
  std::vector<Uint8> Frame(const std::vector<Rect>& fills) {
    const Color shade{0.118f, 0.102f, 0.086f, 0.25f};
    renderer_->BeginFrame(window_.CurrentLetterbox());
    renderer_->FillRect({0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1}, 0);
    for (int i = 0; i < 27; ++i)
      renderer_->FillRect({0, static_cast<float>(i * 40), 1920, 20}, {0.2f, 0.6f, 0.9f, 1}, 0);
    if (GetParam().clipped) renderer_->PushClip({300.5f, 200.25f, 901, 477});
    for (const Rect& r : fills) renderer_->FillRect(r, shade, 0);
    if (GetParam().clipped) renderer_->PopClip();
    renderer_->EndFrame();
    return ReadRgb({0, 0, 1920, 1080});
  }
};

TEST_P(LargeShade, BlendsAsSdlDoes) {
  const Rect s = GetParam().shade;
  // SDL places a float rectangle from its truncated window corner for its truncated size.
  const PixelRect p = window_.CurrentLetterbox().ToWindow(s);
  const int x0 = static_cast<int>(p.x), y0 = static_cast<int>(p.y);
  const int w = static_cast<int>(p.w), h = static_cast<int>(p.h);
  std::vector<Rect> tiles;
  for (int y = 0; y < h; y += 100)
    for (int x = 0; x < w; x += 100) {
      const int tw = std::min(100, w - x), th = std::min(100, h - y);
      tiles.push_back({static_cast<float>(x0 + x), static_cast<float>(1080 - (y0 + y) - th), static_cast<float>(tw),
                       static_cast<float>(th)});
    }
  const std::vector<Uint8> whole = Frame({s});
  EXPECT_EQ(whole, Frame(tiles));
  EXPECT_NE(whole, Frame({})) << "the shade would not show";
}

INSTANTIATE_TEST_SUITE_P(Shades, LargeShade,
                         ::testing::Values(ShadeCase{"whole_window", {0, 0, 1920, 1080}, false},
                                           ShadeCase{"fractional", {10.6f, 20.3f, 1500.7f, 900.2f}, false},
                                           ShadeCase{"past_the_edges", {-50.5f, 700, 2100, 600}, false},
                                           ShadeCase{"inside_a_clip", {100.4f, 100.7f, 1300, 800.5f}, true}),
                         [](const ::testing::TestParamInfo<ShadeCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pt::sdl
