#include "platform/sdl/picture_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pt::sdl {

namespace {

// Premultiplied RGBA of one source row, as floats.
void ReadRow(SDL_Surface* s, int y, const std::array<std::array<float, 4>, 256>* palette, std::vector<float>& out) {
  const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch);
  for (int x = 0; x < s->w; ++x) {
    float r, g, b, a;
    if (palette) {
      const auto& c = (*palette)[row[x]];
      r = c[0], g = c[1], b = c[2], a = c[3];
    } else {
      Uint8 R, G, B, A;
      SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], s->format, &R, &G, &B, &A);
      a = A / 255.0f;
      r = R * a, g = G * a, b = B * a;
    }
    float* o = &out[static_cast<size_t>(x) * 4];
    o[0] = r, o[1] = g, o[2] = b, o[3] = a;
  }
}

// For each target index, the source indices it covers and their weights (summing to 1).
struct Span {
  int first = 0;
  std::vector<float> weights;
};
std::vector<Span> Spans(int srcLen, int dstLen) {
  std::vector<Span> spans(static_cast<size_t>(dstLen));
  const double step = static_cast<double>(srcLen) / dstLen;
  for (int i = 0; i < dstLen; ++i) {
    const double lo = i * step, hi = (i + 1) * step;
    Span& sp = spans[static_cast<size_t>(i)];
    sp.first = static_cast<int>(std::floor(lo));
    const int last = std::min(srcLen - 1, static_cast<int>(std::ceil(hi)) - 1);
    for (int k = sp.first; k <= last; ++k) {
      const double cover = std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k));
      sp.weights.push_back(static_cast<float>(cover / step));
    }
  }
  return spans;
}

}  // namespace

SDL_Surface* ShrinkPicture(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || w > src->w || h > src->h) return nullptr;
  SDL_Surface* conv = nullptr;
  std::array<std::array<float, 4>, 256> palette{};
  const bool indexed = src->format->BitsPerPixel == 8 && src->format->palette;
  if (indexed) {
    const SDL_Palette* p = src->format->palette;
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(src, &key) == 0;
    for (int i = 0; i < p->ncolors && i < 256; ++i) {
      const SDL_Color c = p->colors[i];
      const float a = (keyed && static_cast<Uint32>(i) == key) ? 0 : c.a / 255.0f;
      palette[static_cast<size_t>(i)] = {c.r * a, c.g * a, c.b * a, a};
    }
  } else if (src->format->BytesPerPixel != 4) {
    conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!conv) return nullptr;
    src = conv;
  }
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!dst) {
    if (conv) SDL_FreeSurface(conv);
    return nullptr;
  }
  if (SDL_MUSTLOCK(src)) SDL_LockSurface(src);
  const std::vector<Span> xs = Spans(src->w, w), ys = Spans(src->h, h);
  std::vector<float> row(static_cast<size_t>(src->w) * 4);
  std::vector<float> shrunk(static_cast<size_t>(w) * 4);  // one source row, shrunk across
  std::vector<float> acc(static_cast<size_t>(w) * 4);
  int shrunkRow = -1;
  auto shrinkRow = [&](int y) {
    if (y == shrunkRow) return;
    ReadRow(src, y, indexed ? &palette : nullptr, row);
    for (int tx = 0; tx < w; ++tx) {
      const Span& sx = xs[static_cast<size_t>(tx)];
      float r = 0, g = 0, b = 0, a = 0;
      const float* p = &row[static_cast<size_t>(sx.first) * 4];
      for (float wgt : sx.weights) {
        r += p[0] * wgt, g += p[1] * wgt, b += p[2] * wgt, a += p[3] * wgt;
        p += 4;
      }
      float* o = &shrunk[static_cast<size_t>(tx) * 4];
      o[0] = r, o[1] = g, o[2] = b, o[3] = a;
    }
    shrunkRow = y;
  };
  const bool argb = dst->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int ty = 0; ty < h; ++ty) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const Span& sy = ys[static_cast<size_t>(ty)];
    for (size_t k = 0; k < sy.weights.size(); ++k) {
      shrinkRow(sy.first + static_cast<int>(k));
      const float wy = sy.weights[k];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += shrunk[i] * wy;
    }
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + static_cast<size_t>(ty) * static_cast<size_t>(dst->pitch));
    for (int tx = 0; tx < w; ++tx) {
      const float* a = &acc[static_cast<size_t>(tx) * 4];
      const float alpha = std::clamp(a[3], 0.0f, 1.0f);
      const float inv = alpha > 1e-6f ? 1.0f / alpha : 0.0f;
      auto chan = [inv](float v) { return static_cast<Uint32>(std::clamp(v * inv + 0.5f, 0.0f, 255.0f)); };
      const Uint32 R = chan(a[0]), G = chan(a[1]), B = chan(a[2]), A = static_cast<Uint32>(alpha * 255 + 0.5f);
      out[tx] = argb ? (A << 24) | (R << 16) | (G << 8) | B
                     : SDL_MapRGBA(dst->format, static_cast<Uint8>(R), static_cast<Uint8>(G), static_cast<Uint8>(B),
                                   static_cast<Uint8>(A));
    }
  }
  if (SDL_MUSTLOCK(src)) SDL_UnlockSurface(src);
  if (conv) SDL_FreeSurface(conv);
  return dst;
}

}  // namespace pt::sdl
