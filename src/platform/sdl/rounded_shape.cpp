/*
 * Turns rounded rectangles into triangle lists and pixel rectangles. The shapes start from
 * RoundedOutline, whose fixed point order lets the others find arc ends by index. RoundedFan fills
 * with triangles alone, SplitRounded covers the bulk with plain rectangles and only the corners
 * with triangles, and RoundedRing builds a border. These three clear their outputs before filling
 * them.
 */
#include "platform/sdl/rounded_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pt::sdl {

// Point i of arc k sits at k * (segments + 1) + i. With y growing downwards, rising angles run
// clockwise: the top-left arc goes from its left end at pi to its top end at 1.5 pi. segments must
// be at least 1, as it divides.
std::vector<SDL_FPoint> RoundedOutline(const PixelRect& r, float radius, int segments) {
  std::vector<SDL_FPoint> pts;
  pts.reserve(4 * static_cast<size_t>(segments + 1));
  // Past half the shorter side the arcs would overlap: 100 x 20 with radius 30 gets 10.
  radius = std::clamp(radius, 0.0f, std::min(r.w, r.h) / 2);
  const struct {
    float cx, cy, start;
  } corners[] = {
      {r.x + radius, r.y + radius, std::numbers::pi_v<float>},               // top-left
      {r.x + r.w - radius, r.y + radius, 1.5f * std::numbers::pi_v<float>},  // top-right
      {r.x + r.w - radius, r.y + r.h - radius, 0},                           // bottom-right
      {r.x + radius, r.y + r.h - radius, 0.5f * std::numbers::pi_v<float>},  // bottom-left
  };
  for (const auto& c : corners)
    for (int i = 0; i <= segments; ++i) {
      const float a = c.start + 0.5f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
      pts.push_back({c.cx + radius * std::cos(a), c.cy + radius * std::sin(a)});
    }
  return pts;
}

// About one segment per 3 pixels of radius: 12 gives 4, 5 is raised to 2 and 60 is held at 16.
int SegmentsFor(float radiusPx) { return std::clamp(static_cast<int>(radiusPx / 3), 2, 16); }

namespace {
SDL_Vertex Vertex(SDL_FPoint p, SDL_Color c) { return {p, c, {0, 0}}; }
// Where the software renderer puts a vertex: truncated to a whole pixel.
SDL_Point Snap(SDL_FPoint p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }
SDL_FPoint ToF(SDL_Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
}  // namespace

void RoundedFan(const PixelRect& r, float radius, SDL_Color c, Triangles& out) {
  out.Clear();
  const std::vector<SDL_FPoint> outline = RoundedOutline(r, radius, SegmentsFor(radius));
  out.vertices.push_back(Vertex({r.x + r.w / 2, r.y + r.h / 2}, c));
  for (SDL_FPoint p : outline) out.vertices.push_back(Vertex(p, c));
  const int n = static_cast<int>(outline.size());
  // The modulo closes the fan: the last outline point pairs with vertex 1, the first after the
  // centre.
  for (int i = 0; i < n; ++i)
    for (int k : {0, 1 + i, 1 + (i + 1) % n}) out.indices.push_back(k);
}

// The outline is snapped before it is cut, so that rectangles and corner fans share the same
// whole-pixel edges. Returns false with both outputs empty when the snapped arc ends do not line
// up.
bool SplitRounded(const PixelRect& r, float radius, SDL_Color c, std::vector<SDL_Rect>& rects, Triangles& corners) {
  rects.clear();
  corners.Clear();
  const int seg = SegmentsFor(radius);
  const std::vector<SDL_FPoint> outline = RoundedOutline(r, radius, seg);
  std::vector<SDL_Point> p(outline.size());
  std::transform(outline.begin(), outline.end(), p.begin(), Snap);
  // Ends of the four arcs: t (top-left), u (top-right), v (bottom-right), w (bottom-left).
  const auto arc = [&](int k) { return p.begin() + k * (seg + 1); };
  const SDL_Point t0 = arc(0)[0], tN = arc(0)[seg], u0 = arc(1)[0], uN = arc(1)[seg];
  const SDL_Point v0 = arc(2)[0], vN = arc(2)[seg], w0 = arc(3)[0], wN = arc(3)[seg];
  const int top = tN.y, bottom = vN.y, left = t0.x, right = uN.x;
  // What the corners leave is bounded by straight lines on the pixel grid, cut into
  // horizontal bands at the ends of the arcs: one rectangle each.
  const bool straight = u0.y == top && w0.y == bottom && wN.x == left && v0.x == right;
  const bool ordered = top <= std::min(t0.y, uN.y) && t0.y <= wN.y && uN.y <= v0.y &&
                       std::max(wN.y, v0.y) <= bottom && left <= std::min(tN.x, w0.x) && tN.x <= u0.x &&
                       w0.x <= vN.x && std::max(u0.x, vN.x) <= right;
  if (!straight || !ordered) return false;
  int cuts[] = {top, t0.y, uN.y, wN.y, v0.y, bottom};
  std::sort(std::begin(cuts), std::end(cuts));
  for (int i = 0; i + 1 < 6; ++i) {
    const int y0 = cuts[i], y1 = cuts[i + 1];
    if (y1 <= y0) continue;
    // No arc end falls inside a band, so testing its top row is enough. Ends at rows 0, 12, 12,
    // 28, 28 and 40 leave three bands: inset, full width, inset.
    const int x0 = y0 < t0.y ? tN.x : y0 < wN.y ? left : w0.x;
    const int x1 = y0 < uN.y ? u0.x : y0 < v0.y ? right : vN.x;
    if (x1 <= x0) continue;
    if (!rects.empty() && rects.back().x == x0 && rects.back().w == x1 - x0 && rects.back().y + rects.back().h == y0)
      rects.back().h += y1 - y0;  // same span as the band above
    else
      rects.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // Each corner: a fan from the inner corner of its box over the snapped arc.
  const SDL_Point centre[] = {{tN.x, t0.y}, {u0.x, uN.y}, {vN.x, v0.y}, {w0.x, wN.y}};
  for (int k = 0; k < 4; ++k) {
    const int base = static_cast<int>(corners.vertices.size());
    corners.vertices.push_back(Vertex(ToF(centre[k]), c));
    for (int i = 0; i <= seg; ++i) corners.vertices.push_back(Vertex(ToF(arc(k)[i]), c));
    for (int i = 0; i < seg; ++i)
      for (int j : {base, base + 1 + i, base + 2 + i}) corners.indices.push_back(j);
  }
  return true;
}

void RoundedRing(const PixelRect& r, float radius, float thickness, SDL_Color c, Triangles& out, Triangles* sides) {
  out.Clear();
  if (sides) sides->Clear();
  const float t = thickness;
  const int seg = SegmentsFor(radius);
  const std::vector<SDL_FPoint> outer = RoundedOutline(r, radius, seg);
  // Taking t off the radius keeps both arcs on one centre while t is below radius; the equal seg
  // pairs outer point i with inner point n + i.
  const std::vector<SDL_FPoint> inner =
      RoundedOutline({r.x + t, r.y + t, r.w - 2 * t, r.h - 2 * t}, std::max(0.0f, radius - t), seg);
  for (SDL_FPoint p : outer) out.vertices.push_back(Vertex(p, c));
  for (SDL_FPoint p : inner) out.vertices.push_back(Vertex(p, c));
  if (sides) sides->vertices = out.vertices;
  const int n = static_cast<int>(outer.size());
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    // The last point of an arc joins the first of the next, so that quad is a straight side: with
    // seg 4, i = 4, 9, 14 and 19.
    Triangles& to = sides && i % (seg + 1) == seg ? *sides : out;
    for (int k : {i, j, n + j, i, n + j, n + i}) to.indices.push_back(k);
  }
}

}  // namespace pt::sdl
