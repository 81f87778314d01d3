#pragma once
// Blending a layer's row of ARGB pixels (straight colour) over a row of the window's
// XRGB pixels with the layer's own alpha: the scalar loop, and the same arithmetic four
// pixels at a time with SSE4.1 where the processor has it. Both give the same bytes.
#include <cstdint>

namespace pt::sdl {

// dst[i] = src[i] over dst[i] at src alpha times m / 255; dst's top byte is kept.
void BlendRowScalar(const uint32_t* src, uint32_t* dst, int n, uint32_t m);
// The fastest form this processor runs.
void BlendRow(const uint32_t* src, uint32_t* dst, int n, uint32_t m);
// True when BlendRow runs the vector form.
bool BlendRowVectorised();

// A translucent colour over a row of pixels as SDL's software renderer blends a fill:
// each byte d becomes d * (255 - a) / 255 + c * a / 255 (divisions truncated), c the
// colour's channel. An ARGB8888 row (alpha true) blends its alpha byte the same way, with
// c = a; an RGB888 row's top byte becomes 0.
struct FillColor {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};
void FillRowScalar(uint32_t* dst, int n, FillColor c, bool alpha);
void FillRow(uint32_t* dst, int n, FillColor c, bool alpha);

}  // namespace pt::sdl
