#pragma once
// Geometry of solid rounded rectangles and their frames (rings) in window pixels.
//
// One triangle fan from the centre is the general form. SDL's software renderer fills a
// fan pixel by pixel through its triangle rasteriser, which is slow for large panels, so
// there the shape is split into three rectangles (filled as spans) and four small corner
// fans. The software renderer snaps vertices to whole pixels and fills triangles by a
// top-left rule, so the split covers exactly the pixels the fan covers.
#include <SDL.h>

#include <vector>

#include "platform/letterbox.h"

namespace pt::sdl {

// Outline of a rectangle with rounded corners, clockwise on screen from the top-left
// arc; each corner has segments + 1 points.
std::vector<SDL_FPoint> RoundedOutline(const PixelRect& r, float radius, int segments);
int SegmentsFor(float radiusPx);

struct Triangles {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
};

// The outline as one fan from the centre of the rectangle.
void RoundedFan(const PixelRect& r, float radius, SDL_Color c, Triangles& out);

// The same shape on the software renderer's whole-pixel grid as rectangles and corner
// fans; false when the snapped outline does not split that way. For opaque colour only:
// the software renderer blends triangles through a blit, whose rounding differs from
// that of its blended rectangles.
bool SplitRounded(const PixelRect& r, float radius, SDL_Color c, std::vector<SDL_Rect>& rects, Triangles& corners);

// The ring between the outline and the outline inset by thickness, as quads of two
// triangles. With sides, the quads of the four straight sides go there instead (the
// software renderer fills a quad that is an axis-aligned rectangle as a rectangle).
void RoundedRing(const PixelRect& r, float radius, float thickness, SDL_Color c, Triangles& out,
                 Triangles* sides = nullptr);

}  // namespace pt::sdl
