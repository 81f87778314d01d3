#include "platform/render.h"

#include <algorithm>
#include <optional>

#include "platform/scroll_view.h"

namespace pt {

namespace {
void Draw(const Element& e, float alpha, Renderer& r, const std::optional<Rect>& clip);

// Draws e's children inside e's clip, narrowed by the one around it.
void DrawClipped(const Element& e, const Rect& own, float alpha, Renderer& r, const std::optional<Rect>& outer) {
  const Rect clip = outer ? Intersect(*outer, own) : own;
  if (clip.w <= 0 || clip.h <= 0) return;
  r.PushClip(clip);
  for (auto& ch : e.children()) Draw(*ch, alpha, r, clip);
  r.PopClip();
}

void Draw(const Element& e, float alpha, Renderer& r, const std::optional<Rect>& clip) {
  if (!e.shown()) return;
  if (auto* panel = e.GetComponent<Panel>()) alpha *= panel->alpha;
  if (alpha <= 0.002f) return;
  const Rect rect = e.WorldRect();
  const bool visible = !clip || Overlaps(*clip, rect);
  if (auto* img = visible ? e.GetComponent<Image>() : nullptr) {
    Color c = img->color;
    c.a *= alpha;
    if (auto* btn = e.GetComponent<Button>(); btn && !btn->interactable) {
      c.r *= 0.8f;
      c.g *= 0.8f;
      c.b *= 0.8f;
      c.a *= 0.6f;
    }
    if (!img->picture.empty())
      r.DrawPicture(img->picture, rect, c);
    else if (img->border > 0)
      r.FrameRect(rect, c, img->border, img->cornerRadius);
    else
      r.FillRect(rect, c, img->cornerRadius);
  }
  if (auto* lbl = visible ? e.GetComponent<Label>() : nullptr; lbl && !lbl->text.empty()) r.DrawText(*lbl, rect, alpha);
  if (const std::optional<Rect> own = ClipOf(e)) return DrawClipped(e, *own, alpha, r, clip);
  for (auto& ch : e.children()) Draw(*ch, alpha, r, clip);
}
}  // namespace

void RenderScene(const Engine& engine, Renderer& renderer) {
  std::vector<const Element*> canvases;
  for (auto& root : engine.roots())
    if (root->GetComponent<Canvas>()) canvases.push_back(root.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](const Element* a, const Element* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  for (const Element* c : canvases) Draw(*c, 1, renderer, std::nullopt);
}

}  // namespace pt
