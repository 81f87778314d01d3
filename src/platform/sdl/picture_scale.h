#pragma once
// Shrinks a picture by area averaging: every source pixel counts by the share of it that
// falls in each target pixel, with alpha-weighted colour so that transparent pixels lend
// no colour to their neighbours. Integer arithmetic (weights in 1/4096), one source row
// at a time, so a picture can be shrunk while it is decoded without ever being held at
// full size in 32 bits.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace pt::sdl {

class AreaShrinker {
 public:
  // From sw x sh to dw x dh, each no larger than the source's (equal sizes copy).
  // opaque: the source has no alpha below 255, which allows a faster pass.
  AreaShrinker(int sw, int sh, int dw, int dh, bool opaque);

  // Fills the target: fetch(y, row) writes source row y as sw ARGB8888 pixels (straight
  // alpha); rows are asked for in increasing order, each once. The target gets
  // ARGB8888 pixels (0xFF alpha when opaque), dh rows of dw, pitch bytes apart.
  void Run(const std::function<void(int y, uint32_t* row)>& fetch, void* target, int pitch);

 private:
  struct Spans {
    std::vector<int> first, count;
    std::vector<uint32_t> weight;  // count[i] weights per target index, summing to 4096
    std::vector<size_t> at;        // where target index i's weights start
  };
  static Spans Make(int src, int dst);
  void RunOpaque(const std::function<void(int, uint32_t*)>& fetch, void* target, int pitch,
                 std::vector<std::vector<uint32_t>>& ring, int& fetched);
  template <int kTaps>  // 0: xTaps_
  void AcrossOpaque(const uint16_t* sum, uint32_t* out) const;

  int sw_, sh_, dw_, dh_;
  bool opaque_;
  Spans xs_, ys_;
  int xTaps_ = 1, yTaps_ = 1;      // most source pixels a target pixel covers across, down
  std::vector<uint32_t> xWeights_;  // xTaps_ per target column, padded with 0
  std::vector<uint16_t> yWeights256_;  // ys_'s weights in 1/256
};

// A new ARGB8888 surface of w x h (each no larger than the source's), or null. Reads
// 8-bit palette surfaces directly, so a palette picture is never expanded at full size.
SDL_Surface* ShrinkPicture(SDL_Surface* src, int w, int h);

}  // namespace pt::sdl
