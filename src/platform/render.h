#pragma once
// Drawing: a traversal of the scene that hands rectangles, pictures and labels to a
// back end. Canvas units, y up; the back end maps them onto the window.
//
// A frame's drawing is first collected into a DrawList: what each element draws, by
// value, so that two frames' lists can be compared (a frame that draws what the last one
// drew need not be drawn), and so that whatever lies under an opaque fill covering the
// whole canvas is never painted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace pt {

// A group whose first item is an opaque square-cornered fill under all the rest (a panel
// on paper of its own, a cover): the renderer may keep that fill as one colour and draw,
// read back and blend pixel by pixel only the part the rest reaches.
struct GroupBase {
  Rect rect;    // the fill
  Color color;  // opaque
  Rect rest;    // what the group's other items may paint; empty (w or h 0) when nothing
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void FillRect(const Rect& r, Color c, float cornerRadius) = 0;
  virtual void FrameRect(const Rect& r, Color c, float thickness, float cornerRadius) = 0;
  virtual void DrawPicture(const Picture& p, const Rect& r, Color tint) = 0;
  virtual void DrawText(const Label& label, const Rect& r, float alpha) = 0;
  // Drawing between PushClip and PopClip stays inside r, already narrowed to the
  // clip in force around it (the draw list intersects nested clips).
  virtual void PushClip(const Rect& r) { (void)r; }
  virtual void PopClip() {}
  // True when an opaque square-cornered fill of r, outside any clip, paints every pixel
  // of the canvas, so what was drawn before it cannot show.
  virtual bool CoversCanvas(const Rect&) const { return false; }
  // Group opacity: a renderer that draws groups returns true, and then the items between
  // BeginGroup and EndGroup come at the group's own opacity, for it to blend as one layer
  // of the given alpha. Otherwise the draw list multiplies the alpha into each item.
  virtual bool DrawsGroups() const { return false; }
  // bounds: what the group's items may paint. stamp names the group's contents: equal
  // stamps, equal drawing. base: the group's opaque first fill, or null. Returns false when
  // the layer drawn for stamp is kept, or needs no more than the base: the items are then
  // skipped, and EndGroup blends the layer.
  virtual bool BeginGroup(const Rect& bounds, float alpha, uint64_t stamp, const GroupBase* base) {
    (void)bounds, (void)alpha, (void)stamp, (void)base;
    return true;
  }
  virtual void EndGroup() {}
  // True when what the last frame drew is still in the target as the next frame begins
  // (the software renderer drawing into its window's pixels): a frame may then paint only
  // the parts that changed.
  virtual bool KeepsLastFrame() const { return false; }
  // From this call until the one with null: the frame's clear and every drawing stay inside
  // r (canvas units) rounded out to whole pixels, as if the frame were that area alone.
  // Returns the area painted in canvas units (at least r, clipped to the canvas).
  virtual Rect RepaintOnly(const Rect* r) { return r ? *r : Rect{}; }
  // Groups drawn ahead, between frames: after BeginAhead returns true, each group begun
  // (with its items, up to its EndGroup) is drawn into a layer the renderer keeps without
  // showing it, at most budget new ones, and a later frame's group of the same stamp and
  // place blends that layer instead of drawing its items. BeginGroup returns false for a
  // group already held or over the budget. EndAhead lets go of the layers drawn ahead that
  // were not asked for since BeginAhead. False: the renderer keeps no layers.
  virtual bool BeginAhead(int budget) {
    (void)budget;
    return false;
  }
  virtual void EndAhead() {}
};

// One drawing call of a frame, with everything that decides its pixels.
struct DrawItem {
  enum class Kind { Fill, Frame, Picture, Text, PushClip, PopClip, Group, EndGroup };
  Kind kind = Kind::Fill;
  Rect rect;                // the element's rectangle, or the clip
  Color color;              // fill and frame colour, picture tint, text colour
  float cornerRadius = 0;   // fills and frames
  float thickness = 0;      // frames
  float alpha = 1;          // text: the panels' alpha, applied by the renderer; groups: theirs
  Picture picture;
  std::string text;
  float fontSize = 0;
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  FontFace face = FontFace::Ui;
  bool bestFit = true;
  int clipDepth = 0;  // clips in force around the item
  bool inGroup = false;
  // Groups: a hash of what the group's items draw (the same for the same drawing); not compared.
  uint64_t stamp = 0;
  // Groups: their opaque first fill, when they have one (see GroupBase); not compared.
  bool hasBase = false;
  GroupBase base;
  // The label drawn, for Draw in the same frame only; not compared (it may be gone later).
  const Label* label = nullptr;

  bool SameDrawing(const DrawItem& o) const;
};

class DrawList {
 public:
  // Collects every shown element of every canvas root, parents before children, later
  // roots (by canvas sort order) on top. Panel alpha multiplies down the tree; the subtree
  // of a panel below full alpha becomes a group (the outermost such panel only), its items
  // at full opacity inside it, with a rect bounding them. An element
  // that clips (a scroll view) keeps its subtree's drawing inside its rectangle, and what
  // lies wholly outside the clip is left out. Keeps the previous collection for Changed.
  void Collect(const Engine& engine);
  // False when the last Collect gave exactly the drawing of the one before it.
  bool Changed() const { return changed_; }
  // Draws the items from the topmost one that covers the canvas (see CoversCanvas).
  // Call in the frame of the Collect: text items point at their labels.
  void Draw(Renderer& renderer) const { DrawFrom(renderer, FirstDrawn(renderer)); }
  // From item first on; with only, just the items that may paint inside it.
  void DrawFrom(Renderer& renderer, size_t first, const Rect* only = nullptr) const;
  // Index of the first item Draw draws.
  size_t FirstDrawn(const Renderer& renderer) const;
  const std::vector<DrawItem>& items() const { return items_; }

  // Where the last Collect's drawing can differ from the collection before it: a few
  // rectangles (canvas units) outside which every pixel comes out the same. Empty when
  // nothing changed; nullopt when it cannot be told (the first collection, a change over
  // most of the canvas). A group whose alpha changed counts as its own bounds.
  const std::optional<std::vector<Rect>>& Damage() const { return damage_; }
  // Between frames: the groups that the coming fades of the panels marked drawAhead
  // (Panel) will start with, made as Collect would make them (each panel laid out where it
  // will be shown, a hidden one included, and collected whole at full opacity with its
  // lookAhead on), are handed to the renderer to draw into layers it keeps, at most budget
  // new ones; it lets go of those no panel asks for any more. The window is not touched.
  // A panel inside a clipping element or under a translucent one is left out. Returns the
  // number of panels marked.
  size_t DrawAhead(Engine& engine, Renderer& renderer, int budget);

  // Paints only the damaged rectangles over the last frame, when the renderer keeps it and
  // the damage is known, else draws the whole list. The previous collection must be the
  // one on screen. True when only parts were painted.
  bool DrawChanged(Renderer& renderer) const;
  // At most this many rectangles: more are merged into the ones they enlarge least.
  static constexpr size_t kMaxDamageRects = 4;

 private:
  void FindDamage();

  std::vector<DrawItem> items_, previous_, ahead_;
  bool changed_ = true;
  bool collected_ = false;  // previous_ holds a collection
  std::optional<std::vector<Rect>> damage_;
  Vec2 canvas_{};
};

// Collects and draws the scene in one go.
void RenderScene(const Engine& engine, Renderer& renderer);

}  // namespace pt
