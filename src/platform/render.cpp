#include "platform/render.h"

#include <algorithm>
#include <optional>

#include "platform/scroll_view.h"

namespace pt {

namespace {

struct Collector {
  std::vector<DrawItem>& out;
  int depth = 0;

  DrawItem& Add(DrawItem::Kind kind, const Rect& rect) {
    DrawItem& d = out.emplace_back();
    d.kind = kind;
    d.rect = rect;
    d.clipDepth = depth;
    return d;
  }

  void Visit(const Element& e, float alpha, const std::optional<Rect>& clip) {
    if (!e.shown()) return;
    if (auto* panel = e.GetComponent<Panel>()) alpha *= panel->alpha;
    if (alpha <= 0.002f) return;
    const Rect rect = e.WorldRect();
    const bool visible = !clip || Overlaps(*clip, rect);
    // A clear image only takes input.
    if (auto* img = visible ? e.GetComponent<Image>() : nullptr; img && img->color.a * alpha > 0.002f) {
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
  std::vector<const Element*> canvases;
  for (auto& root : engine.roots())
    if (root->GetComponent<Canvas>()) canvases.push_back(root.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](const Element* a, const Element* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  Collector collect{items_};
  for (const Element* c : canvases) collect.Visit(*c, 1, std::nullopt);
  changed_ = !std::equal(items_.begin(), items_.end(), previous_.begin(), previous_.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.SameDrawing(b); });
}

size_t DrawList::FirstDrawn(const Renderer& renderer) const {
  for (size_t i = items_.size(); i-- > 0;) {
    const DrawItem& d = items_[i];
    if (d.kind == DrawItem::Kind::Fill && d.clipDepth == 0 && d.color.a >= 1 && d.cornerRadius <= 0 &&
        renderer.CoversCanvas(d.rect))
      return i;
  }
  return 0;
}

void DrawList::DrawFrom(Renderer& r, size_t first) const {
  for (size_t i = first; i < items_.size(); ++i) {
    const DrawItem& d = items_[i];
    switch (d.kind) {
      case DrawItem::Kind::Fill:
        r.FillRect(d.rect, d.color, d.cornerRadius);
        break;
      case DrawItem::Kind::Frame:
        r.FrameRect(d.rect, d.color, d.thickness, d.cornerRadius);
        break;
      case DrawItem::Kind::Picture:
        r.DrawPicture(d.picture, d.rect, d.color);
        break;
      case DrawItem::Kind::Text:
        r.DrawText(*d.label, d.rect, d.alpha);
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

void RenderScene(const Engine& engine, Renderer& renderer) {
  DrawList list;
  list.Collect(engine);
  list.Draw(renderer);
}

}  // namespace pt
