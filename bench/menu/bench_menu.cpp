// Benchmarks of the menu frame: engine frame (input, logic, tasks, layout), software
// drawing at 1920 x 1080 and the present, on the poem list of a 40-poem theme:
//   ScrollFrame  a finger held on the list moving it up and down, 12 units a frame;
//   BuildFrame   frames while the list is being built, as a player meets them: a theme
//                chosen on the theme list, the theme list fading out, the loading
//                indicator turning, one button a frame made under the hidden poem panel,
//                the 1.5 s wait; then Back to the theme list (not timed) and again;
//   ListFadeIn   frames while the built list fades in (every card translucent).
// Each prints the median and the 99th percentile of its iterations (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "menu_screen.h"
#include "platform/fade.h"
#include "percentiles.h"

using namespace pt;
using namespace pt::bench;

namespace {

using Clock = std::chrono::steady_clock;

double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The frame's parts, each kept for its own median.
struct Parts {
  std::vector<double> logic, draw, present;
  void Report(benchmark::State& state) {
    for (auto* v : {&logic, &draw, &present}) std::sort(v->begin(), v->end());
    if (logic.empty()) return;
    state.counters["logic_median_us"] = logic[logic.size() / 2];
    state.counters["draw_median_us"] = draw[draw.size() / 2];
    state.counters["present_median_us"] = present[present.size() / 2];
  }
};

double Timed(GameScreen& s, Parts& parts) {
  const Clock::time_point t0 = Clock::now();
  s.app().Step();
  const Clock::time_point t1 = Clock::now();
  s.Draw();
  const Clock::time_point t2 = Clock::now();
  s.Present();
  const Clock::time_point t3 = Clock::now();
  parts.logic.push_back(Micro(t1 - t0));
  parts.draw.push_back(Micro(t2 - t1));
  parts.present.push_back(Micro(t3 - t2));
  return Micro(t3 - t0);
}

size_t PoemButtons() { return MenuController::instate->poemParent->childCount(); }

void ScrollFrame(benchmark::State& state) {
  GameScreen s;
  BootMenu(s, Lng::Chs);
  ToPoemList(s, 0);
  if (PoemButtons() != 40) state.SkipWithError("not a 40-poem list");
  Engine& eng = s.app().engine();
  Vec2 at = eng.HitTest({960, 400}) ? Vec2{960, 400} : Vec2{960, 500};
  eng.PointerDown(1, at);
  s.app().Step();
  std::vector<double> us;
  Parts parts;
  int n = 0;
  for (auto _ : state) {
    const float dy = (n++ / 60) % 2 == 0 ? 12.0f : -12.0f;
    at = at + Vec2{0, dy};
    eng.PointerMove(1, at, Vec2{0, dy} * eng.canvasScale());
    const double spent = Timed(s, parts);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
  }
  Report(state, us);
  parts.Report(state);
}

// Times the frames for which phase() holds, going round the theme list -> poem list cycle.
template <class Phase>
void Cycle(benchmark::State& state, Phase phase) {
  GameScreen s;
  BootMenu(s, Lng::Chs);
  MenuController& m = *MenuController::instate;
  m.OnStart();
  Settle(s);
  m.OnPlayer(1);
  Settle(s);
  std::vector<double> us;
  Parts parts;
  for (auto _ : state) {
    if (m.nowState == MenuState::Theme) m.OnTheme(0);
    for (int guard = 0; !phase(m); ++guard) {
      if (guard > 2000) {
        state.SkipWithError((std::string("stuck in ") + MenuStateName(m.nowState)).c_str());
        return;
      }
      s.app().Step();
      Panel& list = *m.myCanvs[3];
      if (m.nowState == MenuState::poem && list.element()->shown() && list.alpha == 1 && !IsFading(list)) {
        m.OnBack();
        Settle(s);
        m.OnTheme(0);
      }
    }
    const double spent = Timed(s, parts);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
  }
  Report(state, us);
  parts.Report(state);
}

void BuildFrame(benchmark::State& state) {
  Cycle(state, [](MenuController& m) { return m.poemListBuilding(); });
}

void ListFadeIn(benchmark::State& state) {
  Cycle(state, [](MenuController& m) { return !m.isloading && IsFading(*m.myCanvs[3]); });
}

}  // namespace

BENCHMARK(ScrollFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFadeIn)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
