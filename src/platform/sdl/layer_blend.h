#pragma once
// Blending a layer's row of ARGB pixels (straight colour) over a row of the window's
// XRGB pixels with the layer's own alpha: the scalar loop, and the same arithmetic four
// or eight pixels at a time (SSE4.1, AVX2) where the processor has it. All give the same bytes.
#include <cstddef>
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

// A layer's row cut by how it blends: a stretch of one colour at least kSolidRun pixels
// long (cut to whole eights of the row) blends as that colour (BlendSolidRow: no row to read, which is most of a flat card's
// cost), a clear one that long is left out, and the rest blends pixel by pixel (BlendRow).
// The runs of a row blend to the bytes BlendRow gives for the whole row.
struct BlendRun {
  int x0 = 0, x1 = 0;  // the row's pixels [x0, x1)
  uint32_t pixel = 0;  // a solid run's colour
  bool solid = false;
  // Where a run blended pixel by pixel has its first pixel in what BlendRuns reads: x0, or
  // its place when the pixels of such runs are packed one after another (see PackRuns).
  size_t at = 0;
};
constexpr int kSolidRun = 32;
// Appends the runs of row[first, last) to out, left to right.
void FindRuns(const uint32_t* row, int first, int last, std::vector<BlendRun>& out);
// Copies the pixels of the runs blended pixel by pixel to the end of packed and points the
// runs there. A layer's few such pixels are then read one after another, where reading them
// in place misses the cache row after row.
void PackRuns(const uint32_t* row, BlendRun* runs, size_t count, std::vector<uint32_t>& packed);
// Blends runs, each cut to [from, to), at alpha m into dst, which holds the row's pixel x at
// dst[x]; src holds the pixels of the runs blended pixel by pixel (the row, or what they
// were packed into).
void BlendRuns(const uint32_t* src, const BlendRun* runs, size_t count, uint32_t* dst, int from, int to, uint32_t m);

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
