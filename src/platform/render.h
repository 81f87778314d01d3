#pragma once
// Drawing: a traversal of the scene that hands rectangles, pictures and labels to a
// back end. Canvas units, y up; the back end maps them onto the window.
#include "platform/engine.h"
#include "platform/ui.h"

namespace pt {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void FillRect(const Rect& r, Color c, float cornerRadius) = 0;
  virtual void FrameRect(const Rect& r, Color c, float thickness, float cornerRadius) = 0;
  virtual void DrawPicture(const Picture& p, const Rect& r, Color tint) = 0;
  virtual void DrawText(const Label& label, const Rect& r, float alpha) = 0;
  // Drawing between PushClip and PopClip stays inside r, already narrowed to the
  // clip in force around it (RenderScene intersects nested clips).
  virtual void PushClip(const Rect& r) { (void)r; }
  virtual void PopClip() {}
};

// Draws every shown element of every canvas root, parents before children, later
// roots (by canvas sort order) on top. Panel alpha multiplies down the tree. An element
// that clips (a scroll view) keeps its subtree's drawing inside its rectangle, and what
// lies wholly outside the clip is not handed to the back end at all.
void RenderScene(const Engine& engine, Renderer& renderer);

}  // namespace pt
