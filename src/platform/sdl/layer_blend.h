#pragma once
// Blending a layer's row of ARGB pixels (straight colour) over a row of the window's
// XRGB pixels with the layer's own alpha: the scalar loop, and the same arithmetic four
// or eight pixels at a time (SSE4.1, AVX2) where the processor has it. All give the same bytes.
#include <cstdint>
#include <utility>
#include <vector>

namespace pt::sdl {

// dst[i] = src[i] over dst[i] at src alpha times m / 255; dst's top byte is kept.
void BlendRowScalar(const uint32_t* src, uint32_t* dst, int n, uint32_t m);
// The fastest form this processor runs (AVX2, SSE4.1 or the scalar loop).
void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m);
// Every form this processor runs, the scalar loop first.
struct BlendRowForm {
  const char* name;
  void (*blend)(const uint32_t* src, uint32_t* dst, int n, uint32_t m);
};
std::vector<BlendRowForm> BlendRowForms();

// BlendRow of a row of one opaque colour (a layer's base): the same bytes, without a row to
// read, and eight pixels that already hold the colour are left alone (the blend keeps them).
void BlendSolidRowScalar(uint32_t pixel, uint32_t* dst, int n, uint32_t m);
void BlendSolidRow(uint32_t pixel, uint32_t* dst, int n, uint32_t m);
struct BlendSolidRowForm {
  const char* name;
  void (*blend)(uint32_t pixel, uint32_t* dst, int n, uint32_t m);
};
std::vector<BlendSolidRowForm> BlendSolidRowForms();

// A row read back from a layer's target holds premultiplied colour (colour times coverage,
// coverage in alpha): StraightenRow divides it back to straight colour (c * 255 / a rounded,
// at most 255), sets clear pixels to 0, and returns the first pixel not clear and one past
// the last ({n, 0} when all are clear).
std::pair<int, int> StraightenRowScalar(uint32_t* row, int n);
std::pair<int, int> StraightenRow(uint32_t* row, int n);
struct StraightenRowForm {
  const char* name;
  std::pair<int, int> (*straighten)(uint32_t* row, int n);
};
std::vector<StraightenRowForm> StraightenRowForms();

// A translucent colour over a row of pixels as SDL's software renderer blends a fill:
// each byte d becomes d * (255 - a) / 255 + c * a / 255 (divisions truncated), c the
// colour's channel. An ARGB8888 row (alpha true) blends its alpha byte the same way, with
// c = a; an RGB888 row's top byte becomes 0.
struct FillColor {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};
void FillRowScalar(uint32_t* dst, int n, FillColor c, bool alpha);
void FillRow(uint32_t* dst, int n, FillColor c, bool alpha);
struct FillRowForm {
  const char* name;
  void (*fill)(uint32_t* dst, int n, FillColor c, bool alpha);
};
std::vector<FillRowForm> FillRowForms();

}  // namespace pt::sdl
