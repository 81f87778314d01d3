#pragma once
// Chooses the canvas for a window's shape, fits it into the window keeping its
// proportions, and maps between canvas units (origin bottom-left, y up) and window pixels
// (origin top-left, y down). The bars left over are outside the canvas.
#include "platform/geometry.h"
#include "platform/ui.h"

namespace pt {

// A rectangle in window pixels: (x, y) is the top-left corner, y grows downwards.
struct PixelRect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(PixelRect, PixelRect) = default;
};

// The canvas for a window of w x h pixels. A window wider than tall (or square) gets the
// landscape reference, 1920 x 1080; a taller one the portrait reference, 1080 x 1920.
// Either keeps its long side and lengthens its short side to the window's proportions, up
// to 4:3 (a 4:3 or 16:10 window is filled); a window longer than the reference keeps the
// short side and lengthens the long one, up to 21:9. Only a window beyond those bounds
// shows bars. Sides are whole units; a window with no area gets the landscape reference.
Vec2 CanvasShape(int w, int h);

struct Letterbox {
  float scale = 0;              // window pixels per canvas unit
  float offsetX = 0, offsetY = 0;  // top-left corner of the canvas in the window
  int windowWidth = 0, windowHeight = 0;
  float designWidth = kDesignWidth, designHeight = kDesignHeight;

  // The largest canvas that fits a window of w x h pixels, centred, its corner on a
  // whole pixel. A window with no area gives scale 0.
  static Letterbox Fit(int w, int h, float designW = kDesignWidth, float designH = kDesignHeight);
  // The canvas CanvasShape chooses for the window, fitted to it.
  static Letterbox ForWindow(int w, int h);
  Vec2 canvasSize() const { return {designWidth, designHeight}; }

  Vec2 ToWindow(Vec2 canvas) const;
  PixelRect ToWindow(const Rect& canvas) const;
  // Window pixel to canvas units; points in the bars fall outside 0..design size.
  Vec2 ToCanvas(Vec2 window) const;
  // The canvas area in window pixels (everything outside it is bar).
  PixelRect CanvasArea() const { return {offsetX, offsetY, designWidth * scale, designHeight * scale}; }
};

}  // namespace pt
