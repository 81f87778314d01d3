/*
 * Plays the game unattended through the engine's own pointer calls. Start launches the coroutine
 * Play, which waits for the Wait or Intro state, taps the matching start button, then drags one
 * tile at a time to the place NextRightMove names. Each co_await hands control back to the engine,
 * so state is read again after it. The run ends at the Result state or when the controller is
 * gone.
 */
#include "app/autoplay.h"

#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/items.h"
#include "game/right_move.h"

namespace pt::app {

namespace {

// Hidden elements are included, since only the name is compared.
std::vector<Element*> FindAll(Engine& engine, const std::string& name) {
  std::vector<Element*> out;
  auto walk = [&](auto&& self, Element* e) -> void {
    if (e->name() == name) out.push_back(e);
    for (auto& ch : e->children()) self(self, ch.get());
  };
  for (auto& r : engine.roots()) walk(walk, r.get());
  return out;
}

}  // namespace

void Autoplayer::Start() { StartTask(Play()); }

Task Autoplayer::Play() {
  Engine& eng = engine();
  co_await WaitUntil{[] {
    GameController* g = GameController::instate;
    return g && (g->nowState == GameState::Wait || g->nowState == GameState::Intro);
  }};
  co_await WaitSeconds{1.0};  // let the panel fade in
  eng.UpdateLayout();
  const char* startName = GameController::instate->nowState == GameState::Intro ? "ReadyBtn" : "StartBtn";
  for (Element* b : FindAll(eng, startName)) {
    const Vec2 p = b->WorldRect().Center();
    eng.Log("autoplay: tap " + b->name());
    eng.PointerDown(1, p);
    co_await NextFrame{};
    eng.PointerUp(1, p);
    co_await NextFrame{};
  }
  while (true) {
    GameController* g = GameController::instate;
    if (!g) co_return;
    if (g->nowState == GameState::Result) {
      eng.Log("autoplay: result reached");
      co_return;
    }
    if (g->nowState != GameState::Start) {
      co_await NextFrame{};
      continue;
    }
    bool moved = false;
    PlayerBoard* boards[2] = {&g->player1_, &g->player2_};
    for (int i = 0; i < (g->nowPlayer >= 2 ? 2 : 1); ++i) {
      if (boards[i]->isComplete) continue;
      // The drag aims at rect centres, so the layout must be current before they are read.
      eng.UpdateLayout();
      const RightMove m = NextRightMove(*boards[i]);
      if (!m) continue;
      const Vec2 from = m.tile->element()->WorldRect().Center();
      const Vec2 to = m.to->element()->WorldRect().Center();
      // Each board has its own pointer id, 1 or 2.
      const int id = i + 1;
      eng.PointerDown(id, from);
      co_await NextFrame{};
      Vec2 last = from;
      for (int step = 1; step <= 4; ++step) {
        const Vec2 at = from + (to - from) * (static_cast<float>(step) / 4);
        // The position is in canvas units but the delta is scaled: a move of 25 at scale 2 passes
        // 50.
        eng.PointerMove(id, at, (at - last) * eng.canvasScale());
        last = at;
        co_await NextFrame{};
      }
      eng.PointerUp(id, to);
      co_await NextFrame{};
      moved = true;
      break;  // the rows may have changed: look again
    }
    if (moved)
      co_await WaitSeconds{kDropCheckDelay + 0.1};  // after the drop's check
    else
      co_await NextFrame{};
  }
}

}  // namespace pt::app
