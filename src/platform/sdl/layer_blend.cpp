#include "platform/sdl/layer_blend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PT_BLEND_SSE41 1
#endif

namespace pt::sdl {

// The pixel's alpha times the layer's, on 0..256 (a8 rounds sa * m / 255); red and blue
// blended side by side in one 32-bit word, green in another. A clear pixel gives a = 0,
// which leaves dst as it was.
void BlendRowScalar(const uint32_t* src, uint32_t* dst, int n, uint32_t m) {
  for (int x = 0; x < n; ++x) {
    const uint32_t s = src[x];
    const uint32_t sa = s >> 24;
    if (sa == 0) continue;
    const uint32_t a8 = (sa * m * 257 + 32768) >> 16;
    const uint32_t a = a8 + (a8 >> 7);
    const uint32_t d = dst[x];
    const uint32_t rb = ((d & 0xFF00FF) + ((((s & 0xFF00FF) - (d & 0xFF00FF)) * a) >> 8)) & 0xFF00FF;
    const uint32_t g = ((d & 0xFF00) + ((((s & 0xFF00) - (d & 0xFF00)) * a) >> 8)) & 0xFF00;
    dst[x] = (d & 0xFF000000) | rb | g;
  }
}

#ifdef PT_BLEND_SSE41
namespace {

// BlendRowScalar's words, one pixel in each 32-bit lane (pmulld is SSE4.1's).
__attribute__((target("sse4.1"))) void BlendRowSse41(const uint32_t* src, uint32_t* dst, int n, uint32_t m) {
  const __m128i rbMask = _mm_set1_epi32(0xFF00FF), gMask = _mm_set1_epi32(0xFF00);
  const __m128i topMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i m257 = _mm_set1_epi32(static_cast<int>(m * 257)), half = _mm_set1_epi32(32768);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i sa = _mm_srli_epi32(s, 24);
    if (_mm_testz_si128(sa, sa)) continue;  // four clear pixels
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i a8 = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(sa, m257), half), 16);
    const __m128i a = _mm_add_epi32(a8, _mm_srli_epi32(a8, 7));
    const __m128i drb = _mm_and_si128(d, rbMask), dg = _mm_and_si128(d, gMask);
    const __m128i rb = _mm_and_si128(
        _mm_add_epi32(drb, _mm_srli_epi32(_mm_mullo_epi32(_mm_sub_epi32(_mm_and_si128(s, rbMask), drb), a), 8)), rbMask);
    const __m128i g = _mm_and_si128(
        _mm_add_epi32(dg, _mm_srli_epi32(_mm_mullo_epi32(_mm_sub_epi32(_mm_and_si128(s, gMask), dg), a), 8)), gMask);
    const __m128i out = _mm_or_si128(_mm_and_si128(d, topMask), _mm_or_si128(rb, g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
  }
  BlendRowScalar(src + x, dst + x, n - x, m);
}

bool HasSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
}

}  // namespace

void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m) {
  if (HasSse41())
    BlendRowSse41(src, dst, n, m);
  else
    BlendRowScalar(src, dst, n, m);
}

bool BlendRowVectorised() { return HasSse41(); }

#else

void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m) { BlendRowScalar(src, dst, n, m); }

bool BlendRowVectorised() { return false; }

#endif

}  // namespace pt::sdl
