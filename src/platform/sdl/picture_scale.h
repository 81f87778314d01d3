#pragma once
// Shrinks a picture by area averaging (every source pixel counts by the share of it that
// falls in each target pixel), with alpha-weighted colour so that transparent pixels lend
// no colour to their neighbours. Used when the software renderer would otherwise scale a
// large picture again in every frame.
#include <SDL.h>

namespace pt::sdl {

// A new ARGB8888 surface of w x h (each no larger than the source's), or null. Reads
// 8-bit palette surfaces directly, so a palette PNG is never expanded at full size.
SDL_Surface* ShrinkPicture(SDL_Surface* src, int w, int h);

}  // namespace pt::sdl
