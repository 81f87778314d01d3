#include "platform/render.h"

#include <algorithm>

namespace pt {

namespace {
void Draw(const Element& e, float alpha, Renderer& r) {
  if (!e.shown()) return;
  if (auto* panel = e.GetComponent<Panel>()) alpha *= panel->alpha;
  if (alpha <= 0.002f) return;
  const Rect rect = e.WorldRect();
  if (auto* img = e.GetComponent<Image>()) {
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
  if (auto* lbl = e.GetComponent<Label>(); lbl && !lbl->text.empty()) r.DrawText(*lbl, rect, alpha);
  for (auto& ch : e.children()) Draw(*ch, alpha, r);
}
}  // namespace

void RenderScene(const Engine& engine, Renderer& renderer) {
  std::vector<const Element*> canvases;
  for (auto& root : engine.roots())
    if (root->GetComponent<Canvas>()) canvases.push_back(root.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](const Element* a, const Element* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  for (const Element* c : canvases) Draw(*c, 1, renderer);
}

}  // namespace pt
