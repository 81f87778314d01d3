#include "platform/render.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstddef>
#include <optional>

#include "platform/scroll_view.h"

namespace pt {

namespace {

Rect Bound(const Rect& a, const Rect& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// What items[first, last) may paint, inside the clips they are drawn in.
Rect GroupBounds(const std::vector<DrawItem>& items, size_t first, size_t last) {
  std::optional<Rect> bounds;
  std::vector<Rect> clips;
  for (size_t i = first; i < last; ++i) {
    const DrawItem& d = items[i];
    if (d.kind == DrawItem::Kind::PushClip) clips.push_back(d.rect);
    if (d.kind == DrawItem::Kind::PopClip && !clips.empty()) clips.pop_back();
    if (d.kind == DrawItem::Kind::PushClip || d.kind == DrawItem::Kind::PopClip) continue;
    Rect r = d.rect;
    // A label's glyphs may reach past its box (accents, a font that does not fit).
    if (d.kind == DrawItem::Kind::Text) r = {r.x - d.fontSize, r.y - d.fontSize, r.w + 2 * d.fontSize, r.h + 2 * d.fontSize};
    if (!clips.empty()) r = Intersect(clips.back(), r);
    if (r.w <= 0 || r.h <= 0) continue;
    bounds = bounds ? Bound(*bounds, r) : r;
  }
  return bounds.value_or(Rect{});
}

struct Collector {
  std::vector<DrawItem>& out;
  int depth = 0;
  bool inGroup = false;
  float groupAlpha = 1;  // the group's alpha, above the alpha its items carry

  DrawItem& Add(DrawItem::Kind kind, const Rect& rect) {
    DrawItem& d = out.emplace_back();
    d.kind = kind;
    d.rect = rect;
    d.clipDepth = depth;
    d.inGroup = inGroup;
    return d;
  }

  void Visit(const Element& e, float alpha, const std::optional<Rect>& clip) {
    if (!e.shown()) return;
    if (auto* panel = e.GetComponent<Panel>()) alpha *= panel->alpha;
    if (alpha * groupAlpha <= 0.002f) return;
    if (!inGroup && alpha < 1) return VisitGroup(e, alpha, clip);
    VisitOwn(e, alpha, clip);
  }

  // e's subtree as one layer of alpha, its items at full opacity.
  void VisitGroup(const Element& e, float alpha, const std::optional<Rect>& clip) {
    const size_t at = out.size();
    Add(DrawItem::Kind::Group, {}).alpha = alpha;
    inGroup = true;
    groupAlpha = alpha;
    VisitOwn(e, 1, clip);
    inGroup = false;
    groupAlpha = 1;
    Rect bounds = GroupBounds(out, at + 1, out.size());
    if (clip) bounds = Intersect(*clip, bounds);
    if (out.size() == at + 1 || bounds.w <= 0 || bounds.h <= 0) {
      out.resize(at);
      return;
    }
    out[at].rect = bounds;
    Base(at);
    Add(DrawItem::Kind::EndGroup, bounds);
  }

  // The group at out[at] has a base when its first item is an opaque square fill drawn
  // outside any clip of the group's own, and no translucent square fill outside such a
  // clip follows it (it could be a shade, which reaches past the rest over the bars).
  void Base(size_t at) {
    if (out.size() < at + 2) return;
    const DrawItem& first = out[at + 1];
    if (first.kind != DrawItem::Kind::Fill || first.color.a < 1 || first.cornerRadius > 0 || first.clipDepth != depth)
      return;
    for (size_t i = at + 2; i < out.size(); ++i) {
      const DrawItem& d = out[i];
      if (d.kind == DrawItem::Kind::Fill && d.color.a < 1 && d.cornerRadius <= 0 && d.clipDepth == depth) return;
    }
    DrawItem& g = out[at];
    g.hasBase = true;
    g.base = {first.rect, first.color, GroupBounds(out, at + 2, out.size())};
  }

  void VisitOwn(const Element& e, float alpha, const std::optional<Rect>& clip) {
    const Rect rect = e.WorldRect();
    const bool visible = !clip || Overlaps(*clip, rect);
    // A clear image only takes input.
    if (auto* img = visible ? e.GetComponent<Image>() : nullptr; img && img->color.a * alpha * groupAlpha > 0.002f) {
      const DrawItem::Kind kind = !img->picture.empty() ? DrawItem::Kind::Picture
                                  : img->border > 0     ? DrawItem::Kind::Frame
                                                        : DrawItem::Kind::Fill;
      DrawItem& d = Add(kind, rect);
      d.color = img->color;
      d.color.a *= alpha;
      if (auto* btn = e.GetComponent<Button>(); btn && !btn->interactable) {
        d.color.r *= 0.8f;
        d.color.g *= 0.8f;
        d.color.b *= 0.8f;
        d.color.a *= 0.6f;
      }
      d.picture = img->picture;
      d.thickness = img->border;
      d.cornerRadius = img->cornerRadius;
    }
    if (auto* lbl = visible ? e.GetComponent<Label>() : nullptr; lbl && !lbl->text.empty()) {
      DrawItem& d = Add(DrawItem::Kind::Text, rect);
      d.color = lbl->color;
      d.alpha = alpha;
      d.text = lbl->text;
      d.fontSize = lbl->fontSize;
      d.hAlign = lbl->hAlign;
      d.vAlign = lbl->vAlign;
      d.face = lbl->face;
      d.bestFit = lbl->bestFit;
      d.label = lbl;
    }
    if (const std::optional<Rect> own = ClipOf(e)) return VisitClipped(e, *own, alpha, clip);
    for (auto& ch : e.children()) Visit(*ch, alpha, clip);
  }

  // e's children inside e's clip, narrowed by the one around it.
  void VisitClipped(const Element& e, const Rect& own, float alpha, const std::optional<Rect>& outer) {
    const Rect clip = outer ? Intersect(*outer, own) : own;
    if (clip.w <= 0 || clip.h <= 0) return;
    Add(DrawItem::Kind::PushClip, clip);
    ++depth;
    for (auto& ch : e.children()) Visit(*ch, alpha, clip);
    --depth;
    Add(DrawItem::Kind::PopClip, clip);
  }
};

bool SameRect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

float Area(const Rect& r) { return r.w * r.h; }

// What an item may paint (a clip: what the items inside it may), a unit beyond for the
// renderer's rounding to whole pixels. Glyphs may reach past a label's box, as in
// GroupBounds; a frame's stroke past its rectangle.
Rect Reach(const DrawItem& d) {
  float out = 1;
  if (d.kind == DrawItem::Kind::Text) out += d.fontSize;
  if (d.kind == DrawItem::Kind::Frame) out += d.thickness;
  return {d.rect.x - out, d.rect.y - out, d.rect.w + 2 * out, d.rect.h + 2 * out};
}

// Rectangles that overlap become their bound; then, while there are more than max, the
// two whose bound grows least over their own areas.
void Merge(std::vector<Rect>& rects, size_t max) {
  constexpr size_t kMany = 64;  // many small changes: one rectangle round them all
  if (rects.size() > kMany) {
    Rect all = rects.front();
    for (const Rect& r : rects) all = Bound(all, r);
    rects.assign(1, all);
    return;
  }
  for (;;) {
    bool merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size() && !merged; ++j)
        if (Overlaps(rects[i], rects[j])) {
          rects[i] = Bound(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<ptrdiff_t>(j));
          merged = true;
        }
    if (merged) continue;
    if (rects.size() <= max) return;
    size_t bi = 0, bj = 1;
    float least = 0;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const float growth = Area(Bound(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
        if ((i == 0 && j == 1) || growth < least) least = growth, bi = i, bj = j;
      }
    rects[bi] = Bound(rects[bi], rects[bj]);
    rects.erase(rects.begin() + static_cast<ptrdiff_t>(bj));
  }
}

void StampGroups(std::vector<DrawItem>& items);
void DrawItems(Renderer& r, const std::vector<DrawItem>& items, size_t first, const Rect* only);

}  // namespace

bool DrawItem::SameDrawing(const DrawItem& o) const {
  return kind == o.kind && SameRect(rect, o.rect) && color == o.color && cornerRadius == o.cornerRadius &&
         thickness == o.thickness && alpha == o.alpha && picture == o.picture && text == o.text &&
         fontSize == o.fontSize && hAlign == o.hAlign && vAlign == o.vAlign && face == o.face &&
         bestFit == o.bestFit && clipDepth == o.clipDepth;
}

void DrawList::Collect(const Engine& engine) {
  std::swap(items_, previous_);
  items_.clear();
  Collector collect{items_};
  for (const Element* c : engine.Canvases()) collect.Visit(*c, 1, std::nullopt);
  changed_ = !std::equal(items_.begin(), items_.end(), previous_.begin(), previous_.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.SameDrawing(b); });
  StampGroups(items_);
  canvas_ = engine.canvasSize();
  FindDamage();
  collected_ = true;
}

// Outside every item that differs between the two lists (where it was and where it is),
// each item paints the same pixels in both, so the frames agree there. With the same
// number of items they are compared in place (things moved, texts changed); otherwise
// what lies between the common start and the common end differs. A clip that moved counts
// as its rectangle, which holds whatever the items inside it painted differently; so does a
// group whose alpha or bounds changed.
void DrawList::FindDamage() {
  damage_.reset();
  if (!collected_) return;
  std::vector<Rect> rects;
  auto add = [&](const DrawItem& d) { rects.push_back(Reach(d)); };
  const size_t n = items_.size(), m = previous_.size();
  if (n == m) {
    for (size_t i = 0; i < n; ++i)
      if (!items_[i].SameDrawing(previous_[i])) add(items_[i]), add(previous_[i]);
  } else {
    size_t head = 0, tail = 0;
    while (head < n && head < m && items_[head].SameDrawing(previous_[head])) ++head;
    while (tail < n - head && tail < m - head && items_[n - 1 - tail].SameDrawing(previous_[m - 1 - tail])) ++tail;
    for (size_t i = head; i < n - tail; ++i) add(items_[i]);
    for (size_t i = head; i < m - tail; ++i) add(previous_[i]);
  }
  Merge(rects, kMaxDamageRects);
  // Over most of the canvas a whole frame costs no more (and covers what reaches the bars).
  const Rect canvas{0, 0, canvas_.x, canvas_.y};
  float area = 0;
  for (const Rect& r : rects) area += Area(Intersect(r, canvas));
  if (area > Area(canvas) / 2) return;
  damage_ = std::move(rects);
}

bool DrawList::DrawChanged(Renderer& r) const {
  if (!damage_ || !r.KeepsLastFrame()) {
    Draw(r);
    return false;
  }
  const Rect none{};
  if (damage_->empty()) r.RepaintOnly(&none);  // the frame is as it was: no clear either
  for (const Rect& d : *damage_) {
    const Rect area = r.RepaintOnly(&d);
    DrawFrom(r, FirstDrawn(r), &area);
  }
  r.RepaintOnly(nullptr);
  return true;
}

namespace {

// A group's stamp is a hash of what its items draw and of its bounds (alpha aside), so
// frames, and lists, that draw the same group give it the same stamp.
void StampGroups(std::vector<DrawItem>& items) {
  uint64_t h = 0;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL; };
  auto mixFloat = [&](float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    mix(bits);
  };
  auto mixText = [&](const std::string& t) {
    mix(t.size());
    mix(std::hash<std::string>{}(t));
  };
  auto mixRect = [&](const Rect& r) {
    for (float f : {r.x, r.y, r.w, r.h}) mixFloat(f);
  };
  size_t group = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const DrawItem& d = items[i];
    if (d.kind == DrawItem::Kind::Group) {
      group = i;
      h = 0xcbf29ce484222325ULL;
      mixRect(d.rect);
      continue;
    }
    if (!d.inGroup && d.kind != DrawItem::Kind::EndGroup) continue;
    if (d.kind == DrawItem::Kind::EndGroup) {
      items[group].stamp = h | 1;  // never 0
      continue;
    }
    mix(static_cast<uint64_t>(d.kind));
    mixRect(d.rect);
    for (float f : {d.color.r, d.color.g, d.color.b, d.color.a, d.cornerRadius, d.thickness, d.alpha, d.fontSize})
      mixFloat(f);
    mixText(d.picture.path);
    mix(static_cast<uint64_t>(d.picture.width) << 32 | static_cast<uint32_t>(d.picture.height));
    mixText(d.text);
    mix(static_cast<uint64_t>(d.hAlign) | static_cast<uint64_t>(d.vAlign) << 8 | static_cast<uint64_t>(d.face) << 16 |
        static_cast<uint64_t>(d.bestFit) << 24 | static_cast<uint64_t>(d.clipDepth) << 32);
  }
}

// The engine's layout pass (children first) over a subtree whose root may be hidden, so
// that its elements stand where the pass will put them once it is shown.
void LayOut(Element& e) {
  for (auto& ch : e.children())
    if (ch->shown()) LayOut(*ch);
  for (auto& c : e.components()) c->Layout();
}

// The panels marked drawAhead under e, through shown elements that neither clip nor are
// translucent.
void FindAhead(Element& e, std::vector<Panel*>& out) {
  for (auto& ch : e.children()) {
    auto* panel = ch->GetComponent<Panel>();
    if (panel && panel->drawAhead) out.push_back(panel);
    if (ch->shown() && (!panel || panel->alpha >= 1) && !ClipOf(*ch)) FindAhead(*ch, out);
  }
}

}  // namespace

size_t DrawList::DrawAhead(Engine& engine, Renderer& renderer, int budget) {
  std::vector<Panel*> panels;
  for (const Element* c : engine.Canvases()) {
    Element& root = const_cast<Element&>(*c);  // the engine's own, handed out for drawing in order
    if (root.shown()) FindAhead(root, panels);
  }
  if (!renderer.BeginAhead(budget)) return 0;
  for (Panel* p : panels) {
    Element& e = *p->element();
    // The look stays on until the group is drawn: labels are drawn as they stand.
    if (p->lookAhead) p->lookAhead(true);
    if (!e.shown()) LayOut(e);
    ahead_.clear();
    Collector collect{ahead_};
    collect.VisitGroup(e, 0.5f, std::nullopt);  // any alpha: the stamp leaves it out
    StampGroups(ahead_);
    DrawItems(renderer, ahead_, 0, nullptr);
    if (p->lookAhead) p->lookAhead(false);
  }
  ahead_.clear();  // its labels may go before the next call
  renderer.EndAhead();
  return panels.size();
}

size_t DrawList::FirstDrawn(const Renderer& renderer) const {
  for (size_t i = items_.size(); i-- > 0;) {
    const DrawItem& d = items_[i];
    if (d.kind == DrawItem::Kind::Fill && d.clipDepth == 0 && !d.inGroup && d.color.a >= 1 && d.cornerRadius <= 0 &&
        renderer.CoversCanvas(d.rect))
      return i;
  }
  return 0;
}

void DrawList::DrawFrom(Renderer& r, size_t first, const Rect* only) const { DrawItems(r, items_, first, only); }

namespace {

void DrawItems(Renderer& r, const std::vector<DrawItem>& items, size_t first, const Rect* only) {
  const bool groups = r.DrawsGroups();
  float alpha = 1;  // a group's alpha, for a renderer that does not draw groups
  auto faded = [&](Color c) {
    c.a *= alpha;
    return c;
  };
  for (size_t i = first; i < items.size(); ++i) {
    const DrawItem& d = items[i];
    const bool paints = d.kind == DrawItem::Kind::Fill || d.kind == DrawItem::Kind::Frame ||
                        d.kind == DrawItem::Kind::Picture || d.kind == DrawItem::Kind::Text;
    if (only && paints && !Overlaps(Reach(d), *only)) continue;
    switch (d.kind) {
      case DrawItem::Kind::Fill:
        r.FillRect(d.rect, faded(d.color), d.cornerRadius);
        break;
      case DrawItem::Kind::Frame:
        r.FrameRect(d.rect, faded(d.color), d.thickness, d.cornerRadius);
        break;
      case DrawItem::Kind::Picture:
        r.DrawPicture(d.picture, d.rect, faded(d.color));
        break;
      case DrawItem::Kind::Text:
        r.DrawText(*d.label, d.rect, d.alpha * alpha);
        break;
      case DrawItem::Kind::Group:
        if (!groups) {
          alpha = d.alpha;
        } else if (!r.BeginGroup(d.rect, d.alpha, d.stamp, d.hasBase ? &d.base : nullptr)) {
          while (i + 1 < items.size() && items[i + 1].kind != DrawItem::Kind::EndGroup) ++i;
        }
        break;
      case DrawItem::Kind::EndGroup:
        if (groups) r.EndGroup();
        alpha = 1;
        break;
      case DrawItem::Kind::PushClip:
        r.PushClip(d.rect);
        break;
      case DrawItem::Kind::PopClip:
        r.PopClip();
        break;
    }
  }
}

}  // namespace

void RenderScene(const Engine& engine, Renderer& renderer) {
  DrawList list;
  list.Collect(engine);
  list.Draw(renderer);
}

}  // namespace pt
