/*
 * Lays items out in a grid on a content element and scrolls by moving that element up and down.
 * Drags, the wheel and ScrollIntoView move it through SetOffset, which clamps the position and
 * remembers it. Once a frame Update lays out again, turns the drag's movement into a speed or lets
 * a released list glide, and then redraws the indicator from the result. The remembered offset is
 * how Update tells its own moves from those made elsewhere, so a move that bypasses SetOffset ends
 * a glide.
 */
#include "platform/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace pt {

namespace {
constexpr float kIndicatorSeconds = 0.8f;  // shown this long after the last movement
constexpr float kIndicatorFade = 0.3f;     // of which the last part fades
constexpr float kIndicatorWidth = 8;
constexpr float kGlideStart = 60;  // canvas units per second; slower releases stop
constexpr float kGlideStop = 20;
}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that only share an edge count as not meeting, as in Overlaps.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

float ScrollView::maxOffset() const {
  if (!content) return 0;
  // Content shorter than the viewport gives 0, not a negative range, which keeps the clamp in
  // SetOffset valid.
  return std::max(0.0f, content->EffectiveSize().y - element()->EffectiveSize().y);
}

float ScrollView::offset() const { return content ? content->localPosition().y : 0; }

void ScrollView::SetOffset(float y) {
  if (!content) return;
  const float clamped = std::clamp(y, 0.0f, maxOffset());
  const Vec3 p = content->localPosition();
  content->SetLocalPosition({p.x, clamped, p.z});
  // Read back from the content, since Update compares the two for exact equality.
  lastSet_ = content->localPosition().y;
}

void ScrollView::Moved() { indicatorShown_ = kIndicatorSeconds; }

void ScrollView::ScrollIntoView(const Element& item) {
  // Item rectangles are valid only once the grid is placed, so this comes before they are read.
  Layout();
  const Rect view = element()->WorldRect();
  const Rect r = item.WorldRect();
  velocity_ = 0;
  // With y up, an item whose top is at 520 in a view whose top is at 500 lowers the offset by 20.
  // An item that sticks out at both ends is aligned by its top.
  if (r.y + r.h > view.y + view.h)
    SetOffset(offset() - (r.y + r.h - (view.y + view.h)));
  else if (r.y < view.y)
    SetOffset(offset() + (view.y - r.y));
  Moved();
}

void ScrollView::Layout() {
  if (!content) return;
  std::vector<Element*> items;
  // Hidden items take no cell, so the ones after them close up.
  for (auto& ch : content->children())
    if (ch->shown() && !ch->ignoreLayout && !ch->destroyed()) items.push_back(ch.get());
  const int cols = std::max(1, columns);
  // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(items.size()) + cols - 1) / cols;
  const float width = static_cast<float>(cols) * cellSize.x + static_cast<float>(cols - 1) * spacing.x;
  for (size_t i = 0; i < items.size(); ++i) {
    Element* e = items[i];
    const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
    e->anchor = {0.5f, 1};
    e->pivot = {0.5f, 0.5f};
    e->size = cellSize;
    // Cell centres, measured from the content's top centre. Two columns of 600 with spacing 24 are
    // 1224 wide, so the centres lie at x = -312 and 312.
    e->anchoredPosition = {-width / 2 + static_cast<float>(c) * (cellSize.x + spacing.x) + cellSize.x / 2,
                           -(padding + static_cast<float>(r) * (cellSize.y + spacing.y) + cellSize.y / 2)};
  }
  content->anchor = {0.5f, 1};
  content->pivot = {0.5f, 1};
  // Three rows of 120 with spacing 24 and padding 16 give 32 + 360 + 48 = 440. No rows is a case
  // of its own, since the formula would subtract a spacing.
  content->size = {element()->EffectiveSize().x,
                   rows == 0 ? 0 : 2 * padding + static_cast<float>(rows) * cellSize.y +
                                       static_cast<float>(rows - 1) * spacing.y};
}

void ScrollView::ShowIndicator() {
  if (!indicator) return;
  const float view = element()->EffectiveSize().y;
  const float full = content ? content->EffectiveSize().y : 0;
  const float most = maxOffset();
  if (indicatorShown_ <= 0 || most <= 0 || full <= 0) {
    indicator->SetShown(false);
    return;
  }
  // A view of 600 over content of 2400 gives a bar of 150. Halfway, at offset 900 of 1800, its top
  // sits 225 below the view's top.
  const float h = std::max(48.0f, view * view / full);
  indicator->anchor = {1, 1};
  indicator->pivot = {1, 1};
  indicator->size = {kIndicatorWidth, h};
  indicator->anchoredPosition = {-4, -(view - h) * offset() / most};
  if (auto* img = indicator->GetComponent<Image>()) img->color.a = 0.5f * std::min(1.0f, indicatorShown_ / kIndicatorFade);
  indicator->SetShown(true);
}

void ScrollView::Update() {
  const float dt = engine().deltaTime();
  Layout();
  if (!content) return;
  // Someone else placed the content (a list scrolled back to the top): stop gliding.
  if (offset() != lastSet_) velocity_ = 0;
  if (dragging_) {
    // Averages in this frame's speed. A finger held still halves the speed each frame, so a
    // release after a pause does not glide.
    if (dt > 0) velocity_ = 0.5f * velocity_ + 0.5f * (sampleDy_ / dt);
    sampleDy_ = 0;
  } else if (velocity_ != 0) {
    const float before = offset();
    SetOffset(before + velocity_ * dt);
    velocity_ *= std::exp(-deceleration * dt);
    // An unchanged offset means the glide has reached an end.
    if (std::fabs(velocity_) < kGlideStop || offset() == before) velocity_ = 0;
    Moved();
  }
  // The layout may have shortened the content; SetOffset clamps the offset back into range.
  if (offset() < 0 || offset() > maxOffset()) SetOffset(offset());
  lastSet_ = offset();
  indicatorShown_ = std::max(0.0f, indicatorShown_ - (moving() ? 0 : dt));
  ShowIndicator();
}

void ScrollView::OnBeginDrag(PointerEvent&) {
  dragging_ = true;
  velocity_ = 0;
  sampleDy_ = 0;
}

void ScrollView::OnDrag(PointerEvent& e) {
  const float scale = engine().canvasScale() > 0 ? engine().canvasScale() : 1;
  const float dy = e.delta.y / scale;
  const float before = offset();
  SetOffset(before + dy);
  // Counts the movement after clamping, so pulling against an end builds up no speed. Several drag
  // events in one frame add up.
  sampleDy_ += offset() - before;
  Moved();
}

void ScrollView::OnEndDrag(PointerEvent&) {
  dragging_ = false;
  if (std::fabs(velocity_) < kGlideStart) velocity_ = 0;
}

void ScrollView::OnScroll(PointerEvent& e) {
  velocity_ = 0;
  SetOffset(offset() - e.delta.y * wheelStep);
  Moved();
}

ScrollView* MakeScrollView(Element* parent, const std::string& name, Vec2 pos, Vec2 size,
                           const std::string& contentName) {
  Element* view = parent->CreateChild(name);
  view->pivot = {0.5f, 1};
  view->size = size;
  // The pivot is the top edge, so half the height turns the given centre into the top.
  view->anchoredPosition = {pos.x, pos.y + size.y / 2};
  view->AddComponent<Image>()->color = {0, 0, 0, 0};  // takes drags between the items
  Element* content = view->CreateChild(contentName);
  content->anchor = {0.5f, 1};
  content->pivot = {0.5f, 1};
  content->size = {size.x, 0};
  Element* bar = view->CreateChild(name + "Indicator");
  auto* img = bar->AddComponent<Image>();
  img->color = {0.118f, 0.102f, 0.086f, 0.5f};
  img->cornerRadius = kIndicatorWidth / 2;
  img->hitTarget = false;
  bar->SetShown(false);
  auto* sv = view->AddComponent<ScrollView>();
  sv->content = content;
  sv->indicator = bar;
  return sv;
}

}  // namespace pt
