#include "platform/fade.h"

#include <algorithm>

#include "platform/engine.h"

namespace pt {

namespace {
Task FadeInTask(Panel* p, uint64_t mine) {
  p->alpha = 0;
  p->element()->SetShown(true);
  while (p->alpha < 0.89f) {
    p->alpha += p->engine().deltaTime() * 1.2f;
    co_await NextFrame{};
    if (p->fadeGeneration != mine) co_return;
  }
  p->alpha = 1;
  p->fading = false;
}

Task FadeOutTask(Panel* p, uint64_t mine) {
  p->alpha = 1;
  while (p->alpha > 0.05f) {
    p->alpha -= p->engine().deltaTime() * 1.2f;
    co_await NextFrame{};
    if (p->fadeGeneration != mine) co_return;
  }
  p->alpha = 0;
  p->element()->SetShown(false);
  p->fading = false;
}

uint64_t Claim(Panel& p) {
  p.fading = true;
  return ++p.fadeGeneration;
}
}  // namespace

void StartFadeIn(Panel& panel) { panel.StartTask(FadeInTask(&panel, Claim(panel))); }
void StartFadeOut(Panel& panel) { panel.StartTask(FadeOutTask(&panel, Claim(panel))); }
bool IsFading(const Panel& panel) { return panel.fading; }

void PanelFades::FadeIn(Panel* p) {
  if (!p) return;
  std::erase(fadingOut_, p);
  StartFadeIn(*p);
}

void PanelFades::FadeOut(Panel* p) {
  if (!p) return;
  if (std::find(fadingOut_.begin(), fadingOut_.end(), p) == fadingOut_.end()) fadingOut_.push_back(p);
  StartFadeOut(*p);
}

bool PanelFades::Showing(const Panel* p) const {
  if (!p || !p->element()->shown()) return false;
  const bool leaving = std::find(fadingOut_.begin(), fadingOut_.end(), p) != fadingOut_.end();
  return !(leaving && IsFading(*p));
}

}  // namespace pt
