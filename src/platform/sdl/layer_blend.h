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

}  // namespace pt::sdl
