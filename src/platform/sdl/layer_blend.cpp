#include "platform/sdl/layer_blend.h"

#include <algorithm>
#include <array>
#include <iterator>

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

void BlendSolidRowScalar(uint32_t pixel, uint32_t* dst, int n, uint32_t m) {
  uint32_t row[64];
  std::fill(std::begin(row), std::end(row), pixel);
  for (int x = 0; x < n; x += 64) BlendRowScalar(row, dst + x, std::min(64, n - x), m);
}

namespace {

// c * 255 / a rounded, at most 255, for every alpha a and premultiplied channel c: a look-up
// instead of three divisions a pixel (a translucent card makes every pixel of a layer one).
const std::array<uint8_t, 256 * 256> kStraight = [] {
  std::array<uint8_t, 256 * 256> t{};
  for (uint32_t a = 1; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
  return t;
}();

// One pixel of StraightenRow; true when it is not clear.
inline bool Straighten(uint32_t& px) {
  const uint32_t a = px >> 24;
  if (a == 0) {
    px = 0;
    return false;
  }
  if (a == 255) return true;
  const uint8_t* byAlpha = kStraight.data() + a * 256;
  auto straight = [&](int shift) { return uint32_t{byAlpha[(px >> shift) & 0xFF]} << shift; };
  px = (a << 24) | straight(16) | straight(8) | straight(0);
  return true;
}

}  // namespace

std::pair<int, int> StraightenRowScalar(uint32_t* row, int n) {
  int first = n, last = 0;
  for (int x = 0; x < n; ++x)
    if (Straighten(row[x])) first = std::min(first, x), last = x + 1;
  return {first, last};
}

namespace {

// The premultiplied colour, a byte each in pixel order, and the weight left to what is under it.
struct FillTerms {
  uint32_t add = 0, keep = 0;
};
FillTerms TermsOf(FillColor c, bool alpha) {
  auto mul = [](uint32_t x, uint32_t y) { return x * y / 255; };
  const uint32_t top = alpha ? c.a : 0;
  return {(top << 24) | (mul(c.r, c.a) << 16) | (mul(c.g, c.a) << 8) | mul(c.b, c.a), 255u - c.a};
}

}  // namespace

void FillRowScalar(uint32_t* dst, int n, FillColor c, bool alpha) {
  const FillTerms t = TermsOf(c, alpha);
  const uint32_t topMask = alpha ? 0xFF000000u : 0;
  for (int x = 0; x < n; ++x) {
    const uint32_t d = dst[x];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= (((d >> shift) & 0xFF) * t.keep / 255) << shift;
    dst[x] = (out & (0x00FFFFFFu | topMask)) + t.add;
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

// FillRowScalar on 16-bit lanes; x / 255 is (x + 1 + (x >> 8)) >> 8 for every product here.
void FillRowSse2(uint32_t* dst, int n, FillColor c, bool alpha) {
  const FillTerms t = TermsOf(c, alpha);
  const __m128i keep = _mm_set1_epi16(static_cast<short>(t.keep)), one = _mm_set1_epi16(1);
  const __m128i add = _mm_set1_epi32(static_cast<int>(t.add));
  const __m128i mask = _mm_set1_epi32(static_cast<int>(alpha ? 0xFFFFFFFFu : 0x00FFFFFFu));
  const __m128i zero = _mm_setzero_si128();
  auto scale = [&](__m128i v) {
    const __m128i x = _mm_mullo_epi16(v, keep);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i lo = scale(_mm_unpacklo_epi8(d, zero)), hi = scale(_mm_unpackhi_epi8(d, zero));
    const __m128i out = _mm_add_epi32(_mm_and_si128(_mm_packus_epi16(lo, hi), mask), add);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
  }
  FillRowScalar(dst + x, n - x, c, alpha);
}

// BlendRowScalar's arithmetic on 16-bit lanes, eight pixels at a time. Each channel comes
// out as d + floor((s - d) * a / 256), which is floor((d * (256 - a) + s * a) / 256): at most
// 255 * 256, so a 16-bit lane holds it. Red and blue share a pixel's two lanes, as do green
// and alpha; alpha's weight is 0, which keeps the window's top byte. Used where eight pixels
// share one weight (eight opaque ones, a row of one colour): working a weight out for each
// pixel costs more on 16-bit lanes than BlendRowAvx2's 32-bit form below.
struct Weights16 {
  __m256i a2, inv2;  // a in both lanes, 256 - a in both
  __m256i ag, invg;  // a and 256 - a in the low lane, 0 and 256 in the high one
};

// a8 = (sa * m * 257 + 32768) >> 16 is the high half of x * 257 (x = sa * m, at most
// 255 * 255) rounded by the low half's top bit; a = a8 + (a8 >> 7), on 0..256.
__attribute__((target("avx2"))) inline Weights16 WeightsAvx2(__m256i sa, __m256i m16) {
  const __m256i k257 = _mm256_set1_epi16(257), k256 = _mm256_set1_epi16(256);
  const __m256i x = _mm256_mullo_epi16(sa, m16);
  const __m256i a8 = _mm256_add_epi16(_mm256_mulhi_epu16(x, k257), _mm256_srli_epi16(_mm256_mullo_epi16(x, k257), 15));
  const __m256i a = _mm256_add_epi16(a8, _mm256_srli_epi16(a8, 7));  // the high lanes stay 0
  Weights16 w;
  w.ag = a;
  w.invg = _mm256_sub_epi16(k256, a);
  w.a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  w.inv2 = _mm256_sub_epi16(k256, w.a2);
  return w;
}

// d blended with weights w towards the source terms srbA = s_rb * a2 and sgaA = s_ga * ag.
__attribute__((target("avx2"))) inline __m256i MixAvx2(__m256i d, const Weights16& w, __m256i srbA, __m256i sgaA) {
  const __m256i rbMask = _mm256_set1_epi32(0xFF00FF), gaMask = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, rbMask), w.inv2), srbA), 8);
  const __m256i ga = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), w.invg), sgaA), gaMask);
  return _mm256_or_si256(rb, ga);
}

// BlendRowScalar eight pixels at a time: eight opaque pixels take the row's one weight on
// 16-bit lanes (MixAvx2), others work theirs out on 32-bit lanes.
__attribute__((target("avx2"))) void BlendRowAvx2(const uint32_t* src, uint32_t* dst, int n, uint32_t m) {
  const __m256i rbMask = _mm256_set1_epi32(0xFF00FF), gMask = _mm256_set1_epi32(0xFF00);
  const __m256i topMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i m257 = _mm256_set1_epi32(static_cast<int>(m * 257)), half = _mm256_set1_epi32(32768);
  const Weights16 ow = WeightsAvx2(_mm256_set1_epi32(255), _mm256_set1_epi32(static_cast<int>(m)));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    if (_mm256_testc_si256(s, topMask)) {  // eight opaque pixels
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
      const __m256i srbA = _mm256_mullo_epi16(_mm256_and_si256(s, rbMask), ow.a2);
      const __m256i sgaA = _mm256_mullo_epi16(_mm256_srli_epi16(s, 8), ow.ag);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), MixAvx2(d, ow, srbA, sgaA));
      continue;
    }
    const __m256i sa = _mm256_srli_epi32(s, 24);
    if (_mm256_testz_si256(sa, sa)) continue;  // eight clear pixels
    const __m256i a8 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sa, m257), half), 16);
    const __m256i a = _mm256_add_epi32(a8, _mm256_srli_epi32(a8, 7));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    const __m256i drb = _mm256_and_si256(d, rbMask), dg = _mm256_and_si256(d, gMask);
    const __m256i rb = _mm256_and_si256(
        _mm256_add_epi32(drb, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_and_si256(s, rbMask), drb), a), 8)),
        rbMask);
    const __m256i g = _mm256_and_si256(
        _mm256_add_epi32(dg, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_and_si256(s, gMask), dg), a), 8)),
        gMask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                        _mm256_or_si256(_mm256_and_si256(d, topMask), _mm256_or_si256(rb, g)));
  }
  BlendRowSse41(src + x, dst + x, n - x, m);
}

// BlendRowAvx2 with the source's terms worked out once for the row.
__attribute__((target("avx2"))) void BlendSolidRowAvx2(uint32_t pixel, uint32_t* dst, int n, uint32_t m) {
  const uint32_t sa = pixel >> 24;
  if (sa == 0) return;
  const __m256i rbMask = _mm256_set1_epi32(0xFF00FF);
  const __m256i colourMask = _mm256_set1_epi32(0xFFFFFF);
  const __m256i s = _mm256_set1_epi32(static_cast<int>(pixel));
  const Weights16 w = WeightsAvx2(_mm256_set1_epi32(static_cast<int>(sa)), _mm256_set1_epi32(static_cast<int>(m)));
  const __m256i srbA = _mm256_mullo_epi16(_mm256_and_si256(s, rbMask), w.a2);
  const __m256i sgaA = _mm256_mullo_epi16(_mm256_srli_epi16(s, 8), w.ag);
  const __m256i colour = _mm256_and_si256(s, colourMask);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    const __m256i same = _mm256_cmpeq_epi32(_mm256_and_si256(d, colourMask), colour);
    if (_mm256_movemask_epi8(same) == -1) continue;  // the colour already: the blend keeps it
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), MixAvx2(d, w, srbA, sgaA));
  }
  BlendSolidRowScalar(pixel, dst + x, n - x, m);
}

__attribute__((target("avx2"))) inline __m256i ScaleAvx2(__m256i v, __m256i keep, __m256i one) {
  const __m256i x = _mm256_mullo_epi16(v, keep);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
}

// FillRowSse2 eight pixels at a time.
__attribute__((target("avx2"))) void FillRowAvx2(uint32_t* dst, int n, FillColor c, bool alpha) {
  const FillTerms t = TermsOf(c, alpha);
  const __m256i keep = _mm256_set1_epi16(static_cast<short>(t.keep)), one = _mm256_set1_epi16(1);
  const __m256i add = _mm256_set1_epi32(static_cast<int>(t.add));
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(alpha ? 0xFFFFFFFFu : 0x00FFFFFFu));
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    // Unpacking and packing work within each 128-bit half, so the pixels stay in place.
    const __m256i lo = ScaleAvx2(_mm256_unpacklo_epi8(d, zero), keep, one);
    const __m256i hi = ScaleAvx2(_mm256_unpackhi_epi8(d, zero), keep, one);
    const __m256i out = _mm256_add_epi32(_mm256_and_si256(_mm256_packus_epi16(lo, hi), mask), add);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
  }
  FillRowSse2(dst + x, n - x, c, alpha);
}

// Eight pixels at a time where all eight are opaque (most of a card: left as they are) or
// all clear (most of the rest: zeroed); a mixed eight goes pixel by pixel.
__attribute__((target("avx2"))) std::pair<int, int> StraightenRowAvx2(uint32_t* row, int n) {
  const __m256i topMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int first = n, last = 0;
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(row + x);
    const __m256i v = _mm256_loadu_si256(at);
    const __m256i top = _mm256_and_si256(v, topMask);
    if (_mm256_testc_si256(top, topMask)) {  // all opaque
      first = std::min(first, x), last = x + 8;
      continue;
    }
    if (_mm256_testz_si256(v, topMask)) {  // all clear
      if (!_mm256_testz_si256(v, v)) _mm256_storeu_si256(at, _mm256_setzero_si256());
      continue;
    }
    for (int i = x; i < x + 8; ++i)
      if (Straighten(row[i])) first = std::min(first, i), last = i + 1;
  }
  for (; x < n; ++x)
    if (Straighten(row[x])) first = std::min(first, x), last = x + 1;
  return {first, last};
}

// RunEnd eight pixels at a time.
__attribute__((target("avx2"))) int RunEndAvx2(const uint32_t* row, int x, int last, uint32_t p) {
  const __m256i want = _mm256_set1_epi32(static_cast<int>(p));
  for (; x + 8 <= last; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const unsigned differ = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, want)))) & 0xFFu;
    if (differ) return x + __builtin_ctz(differ);
  }
  while (x < last && row[x] == p) ++x;
  return x;
}

bool HasSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && HasSse41();
  return has;
}

}  // namespace

void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m) {
  if (HasAvx2())
    BlendRowAvx2(src, dst, n, m);
  else if (HasSse41())
    BlendRowSse41(src, dst, n, m);
  else
    BlendRowScalar(src, dst, n, m);
}

std::vector<BlendRowForm> BlendRowForms() {
  std::vector<BlendRowForm> forms = {{"scalar", BlendRowScalar}};
  if (HasSse41()) forms.push_back({"sse4.1", BlendRowSse41});
  if (HasAvx2()) forms.push_back({"avx2", BlendRowAvx2});
  return forms;
}

void BlendSolidRow(uint32_t pixel, uint32_t* dst, int n, uint32_t m) {
  if (HasAvx2())
    BlendSolidRowAvx2(pixel, dst, n, m);
  else
    BlendSolidRowScalar(pixel, dst, n, m);
}

std::vector<BlendSolidRowForm> BlendSolidRowForms() {
  std::vector<BlendSolidRowForm> forms = {{"scalar", BlendSolidRowScalar}};
  if (HasAvx2()) forms.push_back({"avx2", BlendSolidRowAvx2});
  return forms;
}

std::pair<int, int> StraightenRow(uint32_t* row, int n) {
  return HasAvx2() ? StraightenRowAvx2(row, n) : StraightenRowScalar(row, n);
}

std::vector<StraightenRowForm> StraightenRowForms() {
  std::vector<StraightenRowForm> forms = {{"scalar", StraightenRowScalar}};
  if (HasAvx2()) forms.push_back({"avx2", StraightenRowAvx2});
  return forms;
}

void FillRow(uint32_t* dst, int n, FillColor c, bool alpha) {
  if (HasAvx2())
    FillRowAvx2(dst, n, c, alpha);
  else
    FillRowSse2(dst, n, c, alpha);
}

std::vector<FillRowForm> FillRowForms() {
  std::vector<FillRowForm> forms = {{"scalar", FillRowScalar}, {"sse2", FillRowSse2}};
  if (HasAvx2()) forms.push_back({"avx2", FillRowAvx2});
  return forms;
}

#else

void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m) { BlendRowScalar(src, dst, n, m); }

std::vector<BlendRowForm> BlendRowForms() { return {{"scalar", BlendRowScalar}}; }

void BlendSolidRow(uint32_t pixel, uint32_t* dst, int n, uint32_t m) { BlendSolidRowScalar(pixel, dst, n, m); }

std::vector<BlendSolidRowForm> BlendSolidRowForms() { return {{"scalar", BlendSolidRowScalar}}; }

std::pair<int, int> StraightenRow(uint32_t* row, int n) { return StraightenRowScalar(row, n); }

std::vector<StraightenRowForm> StraightenRowForms() { return {{"scalar", StraightenRowScalar}}; }

void FillRow(uint32_t* dst, int n, FillColor c, bool alpha) { FillRowScalar(dst, n, c, alpha); }

std::vector<FillRowForm> FillRowForms() { return {{"scalar", FillRowScalar}}; }

#endif

namespace {

// One past the last pixel from x on that is p, at most last.
int RunEnd(const uint32_t* row, int x, int last, uint32_t p) {
#ifdef PT_BLEND_SSE41
  if (HasAvx2()) return RunEndAvx2(row, x, last, p);
#endif
  while (x < last && row[x] == p) ++x;
  return x;
}

}  // namespace

void FindRuns(const uint32_t* row, int first, int last, std::vector<BlendRun>& out) {
  int mixed = -1;  // where the stretch blended pixel by pixel began, if one is open
  auto endMixed = [&](int at) {
    if (mixed >= 0 && mixed < at) out.push_back({mixed, at, 0, false, static_cast<size_t>(mixed)});
    mixed = -1;
  };
  for (int x = first; x < last;) {
    const uint32_t p = row[x];
    // Text and edges change from pixel to pixel: no call for a run of one.
    const int end = x + 1 < last && row[x + 1] != p ? x + 1 : RunEnd(row, x + 1, last, p);
    // Cut to whole eights of the row (but for the row's first and last pixel), so that what
    // is blended pixel by pixel between two runs comes in whole eights too.
    const int x0 = x == first ? x : (x + 7) & ~7;
    const int x1 = end == last ? end : end & ~7;
    if (x1 - x0 >= kSolidRun) {
      if (mixed < 0) mixed = x;
      endMixed(x0);
      if (p >> 24 != 0) out.push_back({x0, x1, p, true, 0});
      if (x1 < end) mixed = x1;
    } else if (mixed < 0) {
      mixed = x;
    }
    x = end;
  }
  endMixed(last);
}

void PackRuns(const uint32_t* row, BlendRun* runs, size_t count, std::vector<uint32_t>& packed) {
  for (size_t i = 0; i < count; ++i) {
    BlendRun& r = runs[i];
    if (r.solid) continue;
    const size_t at = packed.size();
    packed.insert(packed.end(), row + r.x0, row + r.x1);
    r.at = at;
  }
}

void BlendRuns(const uint32_t* src, const BlendRun* runs, size_t count, uint32_t* dst, int from, int to, uint32_t m) {
  for (size_t i = 0; i < count; ++i) {
    const BlendRun& r = runs[i];
    const int x0 = std::max(r.x0, from), x1 = std::min(r.x1, to);
    if (x0 >= x1) continue;
    if (r.solid)
      BlendSolidRow(r.pixel, dst + x0, x1 - x0, m);
    else
      BlendRow(src + r.at + static_cast<size_t>(x0 - r.x0), dst + x0, x1 - x0, m);
  }
}

}  // namespace pt::sdl
