// The row blend that puts a fading layer into the window: the scalar form against a
// floating-point blend, and the vector form against the scalar one byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "platform/sdl/layer_blend.h"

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
        a = dst, b = dst;
        BlendRowScalar(src.data() + start, a.data() + start, n, m);
        BlendRow(src.data() + start, b.data() + start, n, m);
        ASSERT_EQ(a, b) << "m " << m << " start " << start << " n " << n;
      }
    }
  }
}

}  // namespace
}  // namespace pt::sdl
