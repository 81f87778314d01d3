#pragma once
// A vertical scroll view for lists. Its element is the viewport: drawing and hit tests
// of everything under it are clipped to its rectangle. Its content element (a child,
// anchored at the viewport's top edge) holds the items, which it lays out in a grid.
// The viewport's pivot is its top edge, so the content's local vertical position is the
// scroll offset and 0 means scrolled to the top.
//
// Dragging anywhere in the viewport scrolls: a press on an item that moves past the
// engine's drag threshold becomes a drag of the view and never a click of the item,
// while a short tap still clicks. Released with speed, the list glides and settles.
// Mouse wheels and trackpads scroll too. A thin indicator shows the position while the
// list moves and fades shortly after.
#include <optional>
#include <string>

#include "platform/ui.h"

namespace pt {

class ScrollView : public ComponentOf<ScrollView> {
 public:
  Element* content = nullptr;
  Element* indicator = nullptr;  // thin bar at the right edge; made by MakeScrollView
  int columns = 1;
  Vec2 cellSize{600, 120};
  Vec2 spacing{24, 24};
  float padding = 16;  // above the first row and below the last
  float wheelStep = 120;  // canvas units per wheel notch
  float deceleration = 5;  // per second: the glide's speed falls by e^(-deceleration t)

  float offset() const;  // the content's local vertical position, clamped
  float maxOffset() const;
  void SetOffset(float y);
  float velocity() const { return velocity_; }
  bool moving() const { return dragging_ || velocity_ != 0; }
  // Scrolls the least distance that brings the item's rectangle fully into view.
  void ScrollIntoView(const Element& item);

  void Update() override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(content);
    m.Remap(indicator);
  }
  bool HandlesDrag() const override { return true; }
  bool HandlesScroll() const override { return true; }
  void OnBeginDrag(PointerEvent& e) override;
  void OnDrag(PointerEvent& e) override;
  void OnEndDrag(PointerEvent& e) override;
  void OnScroll(PointerEvent& e) override;

  void Layout() override;  // places the content's shown items in the grid and sizes the content
  std::optional<Rect> ClipRect() const override { return element()->WorldRect(); }

 private:
  void Moved();
  void ShowIndicator();
  float velocity_ = 0;   // canvas units per second, positive moves towards the end
  bool dragging_ = false;
  float sampleDy_ = 0;    // movement since the last frame of the drag
  float lastSet_ = 0;     // the offset this view last wrote; anything else stops a glide
  float indicatorShown_ = 0;  // seconds left before the indicator fades
};

// Both empty when the rectangles do not meet.
Rect Intersect(const Rect& a, const Rect& b);
bool Overlaps(const Rect& a, const Rect& b);

// A viewport of the given size centred at pos (from the parent's centre) with a content
// element named contentName and an indicator.
ScrollView* MakeScrollView(Element* parent, const std::string& name, Vec2 pos, Vec2 size,
                           const std::string& contentName);

}  // namespace pt
