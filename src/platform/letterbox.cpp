/*
 * Picks a canvas from the window's proportions, then scales and centres it: ForWindow passes
 * CanvasShape's result to Fit. The scale and offsets found there drive ToWindow and its inverse
 * ToCanvas, which flip y about designHeight.
 */
#include "platform/letterbox.h"

#include <algorithm>
#include <cmath>

namespace pt {

Vec2 CanvasShape(int w, int h) {
  constexpr float kLong = kDesignWidth, kShort = kDesignHeight;  // the reference's sides
  constexpr float kSquarest = 4.0f / 3, kLongest = 21.0f / 9;     // long side over short side
  if (w <= 0 || h <= 0) return {kLong, kShort};
  const bool portrait = h > w;
  const float ratio = portrait ? static_cast<float>(h) / static_cast<float>(w)
                               : static_cast<float>(w) / static_cast<float>(h);
  float longSide = kLong, shortSide = kShort;
  // At 1280 x 800 the ratio is 1.6, so the short side becomes 1920 / 1.6 = 1200. At 2560 x 1080
  // the ratio 2.37 is capped at 21:9 and the long side becomes 2520.
  if (ratio < kLong / kShort)
    shortSide = std::round(kLong / std::max(ratio, kSquarest));
  else
    longSide = std::round(kShort * std::min(ratio, kLongest));
  return portrait ? Vec2{shortSide, longSide} : Vec2{longSide, shortSide};
}

Letterbox Letterbox::ForWindow(int w, int h) {
  const Vec2 canvas = CanvasShape(w, h);
  return Fit(w, h, canvas.x, canvas.y);
}

Letterbox Letterbox::Fit(int w, int h, float designW, float designH) {
  Letterbox lb;
  lb.windowWidth = std::max(w, 0);
  lb.windowHeight = std::max(h, 0);
  lb.designWidth = designW;
  lb.designHeight = designH;
  // Leaves scale at 0, which ToCanvas tests before dividing.
  if (w <= 0 || h <= 0 || designW <= 0 || designH <= 0) return lb;
  // The smaller of the two ratios, so that neither side overflows the window.
  lb.scale = std::min(static_cast<float>(w) / designW, static_cast<float>(h) / designH);
  lb.offsetX = std::floor((static_cast<float>(w) - designW * lb.scale) / 2);
  lb.offsetY = std::floor((static_cast<float>(h) - designH * lb.scale) / 2);
  return lb;
}

Vec2 Letterbox::ToWindow(Vec2 c) const { return {offsetX + c.x * scale, offsetY + (designHeight - c.y) * scale}; }

PixelRect Letterbox::ToWindow(const Rect& r) const {
  // The rectangle's top edge, r.y + r.h, becomes the window y.
  return {offsetX + r.x * scale, offsetY + (designHeight - (r.y + r.h)) * scale, r.w * scale, r.h * scale};
}

Vec2 Letterbox::ToCanvas(Vec2 p) const {
  if (scale <= 0) return {};
  return {(p.x - offsetX) / scale, designHeight - (p.y - offsetY) / scale};
}

}  // namespace pt
