#include "platform/sdl/picture_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pt::sdl {

namespace {
constexpr uint32_t kOne = 4096;  // a whole source pixel's weight
}

AreaShrinker::Spans AreaShrinker::Make(int src, int dst) {
  Spans s;
  const double step = static_cast<double>(src) / dst;
  for (int i = 0; i < dst; ++i) {
    const double lo = i * step, hi = (i + 1) * step;
    const int first = static_cast<int>(std::floor(lo));
    const int last = std::min(src - 1, static_cast<int>(std::ceil(hi)) - 1);
    s.first.push_back(first);
    s.at.push_back(s.weight.size());
    uint32_t sum = 0;
    size_t biggest = s.weight.size();
    for (int k = first; k <= last; ++k) {
      const double cover = std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k));
      s.weight.push_back(static_cast<uint32_t>(std::lround(cover / step * kOne)));
      if (s.weight.back() > s.weight[biggest]) biggest = s.weight.size() - 1;
      sum += s.weight.back();
    }
    // Rounding may leave the weights a little off 4096: the largest takes the difference.
    s.weight[biggest] += kOne - sum;
    s.count.push_back(last - first + 1);
  }
  return s;
}

AreaShrinker::AreaShrinker(int sw, int sh, int dw, int dh, bool opaque)
    : sw_(sw), sh_(sh), dw_(dw), dh_(dh), opaque_(opaque), xs_(Make(sw, dw)), ys_(Make(sh, dh)) {
  for (int c : xs_.count) xTaps_ = std::max(xTaps_, c);
  for (int c : ys_.count) yTaps_ = std::max(yTaps_, c);
  // Every target column gets xTaps_ weights, the missing ones 0, so the inner loop has a
  // fixed length.
  xWeights_.assign(static_cast<size_t>(dw) * static_cast<size_t>(xTaps_), 0);
  // The down pass of opaque pictures weighs in 1/256: each target row's weights rounded
  // and made to sum to exactly 256.
  yWeights256_.resize(ys_.weight.size());
  for (size_t y = 0; y < ys_.first.size(); ++y) {
    const size_t at = ys_.at[y], n = static_cast<size_t>(ys_.count[y]);
    int sum = 0;
    size_t biggest = at;
    for (size_t k = at; k < at + n; ++k) {
      yWeights256_[k] = static_cast<uint16_t>((ys_.weight[k] + 8) >> 4);
      sum += yWeights256_[k];
      if (yWeights256_[k] > yWeights256_[biggest]) biggest = k;
    }
    yWeights256_[biggest] = static_cast<uint16_t>(yWeights256_[biggest] + 256 - sum);
  }
  for (size_t x = 0; x < static_cast<size_t>(dw); ++x)
    for (int k = 0; k < xs_.count[x]; ++k)
      xWeights_[x * static_cast<size_t>(xTaps_) + static_cast<size_t>(k)] = xs_.weight[xs_.at[x] + static_cast<size_t>(k)];
}

// Columns first (down each source column, per channel plane), then across: a source row
// is read once, the down pass runs over whole rows with one weight (which vectorises),
// and the across pass runs once per target row.
void AreaShrinker::Run(const std::function<void(int, uint32_t*)>& fetch, void* target, int pitch) {
  const size_t sw = static_cast<size_t>(sw_), pad = static_cast<size_t>(xTaps_);
  // The source rows the current target row needs, in a ring: spans only move forwards
  // and never cover more than yTaps_ rows.
  std::vector<std::vector<uint32_t>> ring(static_cast<size_t>(yTaps_), std::vector<uint32_t>(sw));
  int fetched = -1;
  if (opaque_) {
    RunOpaque(fetch, target, pitch, ring, fetched);
    return;
  }
  // Planes of the column sums, padded so the fixed-length across loop stays inside.
  std::vector<uint32_t> b(sw + pad), g(sw + pad), r(sw + pad), a(sw + pad);
  for (int ty = 0; ty < dh_; ++ty) {
    std::fill(b.begin(), b.end(), 0u);
    std::fill(g.begin(), g.end(), 0u);
    std::fill(r.begin(), r.end(), 0u);
    std::fill(a.begin(), a.end(), 0u);
    const int first = ys_.first[static_cast<size_t>(ty)], n = ys_.count[static_cast<size_t>(ty)];
    const uint32_t* wy = ys_.weight.data() + ys_.at[static_cast<size_t>(ty)];
    for (int k = 0; k < n; ++k) {
      const int y = first + k;
      while (fetched < y) {
        ++fetched;
        fetch(fetched, ring[static_cast<size_t>(fetched % yTaps_)].data());
      }
      const uint32_t* row = ring[static_cast<size_t>(y % yTaps_)].data();
      const uint32_t w = wy[k];
      // Alpha-weighted: level x alpha (and alpha x 255) x 4096 at most.
      for (size_t x = 0; x < sw; ++x) {
        const uint32_t c = row[x], al = c >> 24;
        b[x] += (c & 0xFF) * al * w;
        g[x] += ((c >> 8) & 0xFF) * al * w;
        r[x] += ((c >> 16) & 0xFF) * al * w;
        a[x] += al * 255 * w;
      }
    }
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + static_cast<size_t>(ty) * static_cast<size_t>(pitch));
    const uint32_t* wx = xWeights_.data();
    for (int tx = 0; tx < dw_; ++tx, wx += xTaps_) {
      const size_t x0 = static_cast<size_t>(xs_.first[static_cast<size_t>(tx)]);
      uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
      for (int k = 0; k < xTaps_; ++k) {
        const size_t x = x0 + static_cast<size_t>(k);
        sb += uint64_t{b[x]} * wx[k], sg += uint64_t{g[x]} * wx[k], sr += uint64_t{r[x]} * wx[k];
        sa += uint64_t{a[x]} * wx[k];
      }
      if (sa == 0) {
        out[tx] = 0;
        continue;
      }
      constexpr uint64_t kFull = uint64_t{255} * kOne * kOne;
      auto chan = [sa](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(255, (v * 255 + sa / 2) / sa)); };
      const auto alpha = static_cast<uint32_t>(std::min<uint64_t>(255, (sa + kFull / 2) / kFull));
      out[tx] = (alpha << 24) | (chan(sr) << 16) | (chan(sg) << 8) | chan(sb);
    }
  }
  while (fetched + 1 < sh_) {
    ++fetched;
    fetch(fetched, ring[0].data());
  }
}

// Opaque pictures: the down pass works on the bytes of the rows (all four channels at
// once, 16-bit sums with weights in 1/256, which vectorises well); the across pass then
// weighs those sums in 1/4096.
void AreaShrinker::RunOpaque(const std::function<void(int, uint32_t*)>& fetch, void* target, int pitch,
                             std::vector<std::vector<uint32_t>>& ring, int& fetched) {
  const size_t n4 = static_cast<size_t>(sw_) * 4, pad = static_cast<size_t>(xTaps_) * 4;
  std::vector<uint16_t> sum(n4 + pad);  // level x 256 at most, per byte of the row
  for (int ty = 0; ty < dh_; ++ty) {
    std::fill(sum.begin(), sum.end(), uint16_t{0});
    const int first = ys_.first[static_cast<size_t>(ty)], n = ys_.count[static_cast<size_t>(ty)];
    const uint16_t* wy = yWeights256_.data() + ys_.at[static_cast<size_t>(ty)];
    for (int k = 0; k < n; ++k) {
      const int y = first + k;
      while (fetched < y) {
        ++fetched;
        fetch(fetched, ring[static_cast<size_t>(fetched % yTaps_)].data());
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(ring[static_cast<size_t>(y % yTaps_)].data());
      const uint16_t w = wy[k];
      uint16_t* s = sum.data();
      for (size_t i = 0; i < n4; ++i) s[i] = static_cast<uint16_t>(s[i] + bytes[i] * w);
    }
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + static_cast<size_t>(ty) * static_cast<size_t>(pitch));
    // The common ratios have two or three taps; a fixed count unrolls.
    switch (xTaps_) {
      case 1: AcrossOpaque<1>(sum.data(), out); break;
      case 2: AcrossOpaque<2>(sum.data(), out); break;
      case 3: AcrossOpaque<3>(sum.data(), out); break;
      default: AcrossOpaque<0>(sum.data(), out);
    }
  }
}

template <int kTaps>
void AreaShrinker::AcrossOpaque(const uint16_t* sum, uint32_t* out) const {
  const int taps = kTaps ? kTaps : xTaps_;
  const uint32_t* wx = xWeights_.data();
  const int* first = xs_.first.data();
#if defined(__SSE2__)
  if constexpr (kTaps == 2 || kTaps == 3) {
    // Two source pixels' four 16-bit sums in one register, times their weights as 32-bit
    // products (low and high halves), added; the four channels stay in their byte order.
    const __m128i half = _mm_set1_epi32(1 << 19);
    for (int tx = 0; tx < dw_; ++tx, wx += kTaps) {
      const uint16_t* p = sum + static_cast<size_t>(first[tx]) * 4;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(wx[0])), _mm_set1_epi16(static_cast<short>(wx[1])));
      const __m128i lo = _mm_mullo_epi16(v, w), hi = _mm_mulhi_epu16(v, w);
      __m128i acc = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
      if constexpr (kTaps == 3) {
        const __m128i v2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
        const __m128i w2 = _mm_set1_epi16(static_cast<short>(wx[2]));
        acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(_mm_mullo_epi16(v2, w2), _mm_mulhi_epu16(v2, w2)));
      }
      const __m128i levels = _mm_srli_epi32(_mm_add_epi32(acc, half), 20);  // each 0..255
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), levels);
      const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      std::memcpy(out + tx, &px, 4);
      out[tx] |= 0xFF000000u;  // ARGB8888's alpha; the summed alpha byte is 255 anyway
    }
    return;
  }
#endif
  // Channel by byte position in memory: a little-endian ARGB8888 pixel is B, G, R, A.
  const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  for (int tx = 0; tx < dw_; ++tx, wx += taps) {
    const uint16_t* p = sum + static_cast<size_t>(first[tx]) * 4;
    uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;  // 255 x 256 x 4096 at most
    for (int k = 0; k < taps; ++k, p += 4) {
      const uint32_t w = wx[k];
      c0 += p[0] * w, c1 += p[1] * w, c2 += p[2] * w, c3 += p[3] * w;
    }
    constexpr uint32_t kHalf = 1u << 19;
    const uint32_t v0 = (c0 + kHalf) >> 20, v1 = (c1 + kHalf) >> 20, v2 = (c2 + kHalf) >> 20, v3 = (c3 + kHalf) >> 20;
    out[tx] = 0xFF000000u | (little ? (v2 << 16) | (v1 << 8) | v0 : (v1 << 16) | (v2 << 8) | v3);
  }
}

SDL_Surface* ShrinkPicture(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || w > src->w || h > src->h) return nullptr;
  SDL_Surface* conv = nullptr;
  std::array<uint32_t, 256> palette{};
  bool opaque = true;
  const bool indexed = src->format->BitsPerPixel == 8 && src->format->palette;
  if (indexed) {
    const SDL_Palette* p = src->format->palette;
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(src, &key) == 0;
    for (int i = 0; i < p->ncolors && i < 256; ++i) {
      const SDL_Color c = p->colors[i];
      const uint32_t a = (keyed && static_cast<Uint32>(i) == key) ? 0 : c.a;
      palette[static_cast<size_t>(i)] = (a << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    }
    // Indices past the palette read as transparent black, as they would in the blitter.
    for (size_t i = 0; i < palette.size(); ++i) opaque = opaque && (palette[i] >> 24) == 0xFF;
    if (!opaque) {
      // Only the indices in use decide.
      opaque = true;
      for (int y = 0; y < src->h && opaque; ++y) {
        const auto* row = static_cast<const Uint8*>(src->pixels) + static_cast<size_t>(y) * static_cast<size_t>(src->pitch);
        for (int x = 0; x < src->w; ++x)
          if ((palette[row[x]] >> 24) != 0xFF) {
            opaque = false;
            break;
          }
      }
    }
  } else {
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) {
      conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
      if (!conv) return nullptr;
      src = conv;
    }
    opaque = false;
  }
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!dst) {
    if (conv) SDL_FreeSurface(conv);
    return nullptr;
  }
  if (SDL_MUSTLOCK(src)) SDL_LockSurface(src);
  AreaShrinker shrink(src->w, src->h, w, h, opaque);
  shrink.Run(
      [&](int y, uint32_t* row) {
        const auto* s = static_cast<const Uint8*>(src->pixels) + static_cast<size_t>(y) * static_cast<size_t>(src->pitch);
        if (indexed)
          for (int x = 0; x < src->w; ++x) row[x] = palette[s[x]];
        else
          std::copy_n(reinterpret_cast<const uint32_t*>(s), src->w, row);
      },
      dst->pixels, dst->pitch);
  if (SDL_MUSTLOCK(src)) SDL_UnlockSurface(src);
  if (conv) SDL_FreeSurface(conv);
  return dst;
}

}  // namespace pt::sdl
