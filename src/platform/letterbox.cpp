#include "platform/letterbox.h"

#include <algorithm>
#include <cmath>

namespace pt {

Letterbox Letterbox::Fit(int w, int h, float designW, float designH) {
  Letterbox lb;
  lb.windowWidth = std::max(w, 0);
  lb.windowHeight = std::max(h, 0);
  lb.designWidth = designW;
  lb.designHeight = designH;
  if (w <= 0 || h <= 0 || designW <= 0 || designH <= 0) return lb;
  lb.scale = std::min(static_cast<float>(w) / designW, static_cast<float>(h) / designH);
  lb.offsetX = std::floor((static_cast<float>(w) - designW * lb.scale) / 2);
  lb.offsetY = std::floor((static_cast<float>(h) - designH * lb.scale) / 2);
  return lb;
}

Vec2 Letterbox::ToWindow(Vec2 c) const { return {offsetX + c.x * scale, offsetY + (designHeight - c.y) * scale}; }

PixelRect Letterbox::ToWindow(const Rect& r) const {
  return {offsetX + r.x * scale, offsetY + (designHeight - (r.y + r.h)) * scale, r.w * scale, r.h * scale};
}

Vec2 Letterbox::ToCanvas(Vec2 p) const {
  if (scale <= 0) return {};
  return {(p.x - offsetX) / scale, designHeight - (p.y - offsetY) / scale};
}

}  // namespace pt
