/*
 * Runs a fade as a frame task holding the generation number that Claim gave it. Claim raises the
 * panel's number for each new fade, so an older task finds a mismatch when it wakes and ends,
 * leaving alpha and the fade state to its successor.
 */
#include "platform/fade.h"

#include <algorithm>

#include "platform/engine.h"

namespace pt {

namespace {
Task FadeInTask(Panel* p, uint64_t mine) {
  p->alpha = 0;
  p->element()->SetShown(true);
  // At 60 frames a second a step is 0.02, so alpha passes 0.89 after 45 steps, at 0.90.
  while (p->alpha < 0.89f) {
    p->alpha += p->engine().deltaTime() * 1.2f;
    co_await NextFrame{};
    if (p->fadeGeneration != mine) co_return;
  }
  p->alpha = 1;
  p->fade = Panel::Fade::None;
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
  p->fade = Panel::Fade::None;
}

uint64_t Claim(Panel& p, Panel::Fade direction) {
  p.fade = direction;
  return ++p.fadeGeneration;
}
}  // namespace

void StartFadeIn(Panel& panel) { panel.StartTask(FadeInTask(&panel, Claim(panel, Panel::Fade::In))); }
void StartFadeOut(Panel& panel) { panel.StartTask(FadeOutTask(&panel, Claim(panel, Panel::Fade::Out))); }
bool IsFading(const Panel& panel) { return panel.fade != Panel::Fade::None; }
bool IsFadingOut(const Panel& panel) { return panel.fade == Panel::Fade::Out; }

bool IsShowing(const Panel* p) { return p && p->element()->shown() && !IsFadingOut(*p); }

}  // namespace pt
