// Benchmarks of the menu frame: engine frame (input, logic, tasks, layout), software
// drawing at 1920 x 1080 and the present, on the poem list of a 40-poem theme:
//   ScrollFrame  a finger held on the list moving it up and down, 12 units a frame;
//   BuildFrame   frames while the list is being built anew (one button a frame, the old
//                list removed in the first), with the list on screen.
// Each prints the median and the 99th percentile of its iterations (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "menu_screen.h"
#include "percentiles.h"

using namespace pt;
using namespace pt::bench;

namespace {

using Clock = std::chrono::steady_clock;

double Timed(GameScreen& s) {
  const Clock::time_point t0 = Clock::now();
  s.app().Step();
  s.Draw();
  s.Present();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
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
  int n = 0;
  for (auto _ : state) {
    const float dy = (n++ / 60) % 2 == 0 ? 12.0f : -12.0f;
    at = at + Vec2{0, dy};
    eng.PointerMove(1, at, Vec2{0, dy} * eng.canvasScale());
    const double spent = Timed(s);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
  }
  Report(state, us);
}

void BuildFrame(benchmark::State& state) {
  GameScreen s;
  BootMenu(s, Lng::Chs);
  ToPoemList(s, 0);
  MenuController& m = *MenuController::instate;
  std::vector<double> us;
  for (auto _ : state) {
    if (!m.poemListBuilding()) m.LoadPoem();
    const double spent = Timed(s);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
  }
  Report(state, us);
}

}  // namespace

BENCHMARK(ScrollFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
