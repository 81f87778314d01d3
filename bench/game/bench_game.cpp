// Benchmarks of the game screen:
//   PartBuild      one part builder run: a 7-character part at Hard (7 answer slots,
//                  7 selection slots, 7 tiles), replacing the previous part's rows;
//   PlayFrame      one frame of the one-player game during play with a tile being dragged:
//                  engine frame (input, logic, tasks, layout) and drawing at 1920 x 1080
//                  with SDL's software renderer, through the present (SDL only queues
//                  the drawing until then);
//   PlayFrameTwo   the same for the two-player game, a tile moving on each board;
//   StillFrame, StillFrameTwo  the same with no pointer down;
//   ClockFrame, ClockFrameTwo  the frame a game left untouched mid-play draws once a second
//                  (only the clock's text changed), drawn as the game's loop draws it:
//                  only where it changed; ClockFrameWhole the same frame drawn whole;
//   LogicLayout    the engine frame alone, without drawing.
// Each prints the median and the 99th percentile of its iterations (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/items.h"
#include "game_screen.h"
#include "percentiles.h"

using namespace pt;
using namespace pt::bench;

namespace {

using Clock = std::chrono::steady_clock;

// Seven-character lines: every part has 7 characters.
constexpr const char* kSevens =
    "七言|Sevens\n"
    "早發白帝城\u3000李白|朝辭白帝彩雲間，千里江陵一日還。兩岸猿聲啼不住，輕舟已過萬重山。\n";

double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void PartBuild(benchmark::State& state) {
  GameScreen s;
  s.app().resources.texts["Data1_1"] = kSevens;
  s.Boot({"Game", 0, 0, kLevelHard});
  GameController& g = s.game();
  g.OnStart();
  s.app().Step();
  std::vector<double> us;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    g.StartTask(g.LoadingPlayer1PoemContent());
    const double spent = Micro(Clock::now() - t0);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
    benchmark::DoNotOptimize(g.player1_.SelectList.data());
    s.app().Step();  // ends the task and releases the replaced rows
  }
  if (g.player1_.CheckList.size() != 7 || g.player1_.SelectList.size() != 7) state.SkipWithError("not a 7-slot part");
  Report(state, us);
}

// Plays frames with a tile moving back and forth under the pointer, like a drag held down,
// or (drag false) with no pointer down.
void Frames(benchmark::State& state, const GameChoice& choice, bool draw, bool drag = true) {
  GameScreen s;
  s.Boot(choice);
  s.StartPlay();
  HeadlessApp& app = s.app();
  Engine& eng = app.engine();
  GameController& g = s.game();
  const int boards = !drag ? 0 : g.nowPlayer >= 2 ? 2 : 1;
  PlayerBoard* board[2] = {&g.player1_, &g.player2_};
  Vec2 at[2];
  for (int i = 0; i < boards; ++i) {
    eng.UpdateLayout();
    at[i] = board[i]->SelectList[0]->Tile()->element()->WorldRect().Center();
    eng.PointerDown(i + 1, at[i]);
  }
  app.Step();
  std::vector<double> us;
  int n = 0;
  for (auto _ : state) {
    const float dx = (n++ / 30) % 2 == 0 ? 6.0f : -6.0f;
    for (int i = 0; i < boards; ++i) {
      at[i] = at[i] + Vec2{dx, 3.0f * (dx > 0 ? 1.0f : -1.0f)};
      eng.PointerMove(i + 1, at[i], Vec2{dx, dx / 2} * eng.canvasScale());
    }
    const Clock::time_point t0 = Clock::now();
    app.Step();
    if (draw) {
      s.Draw();
      s.Present();
    }
    const double spent = Micro(Clock::now() - t0);
    state.SetIterationTime(spent / 1e6);
    us.push_back(spent);
  }
  if (g.nowState != GameState::Start) state.SkipWithError("left play");
  Report(state, us);
}

void PlayFrame(benchmark::State& state) { Frames(state, {"Game", 0, 1, kLevelHard}, true); }
void PlayFrameTwo(benchmark::State& state) { Frames(state, {"GameMultiPlay", 0, 0, kLevelHard, true, 1}, true); }
void StillFrame(benchmark::State& state) { Frames(state, {"Game", 0, 1, kLevelHard}, true, false); }
void StillFrameTwo(benchmark::State& state) {
  Frames(state, {"GameMultiPlay", 0, 0, kLevelHard, true, 1}, true, false);
}
// Frames a tenth of a second apart with nothing touched; each iteration times the step, the
// drawing and the present of the one frame in which the drawing changed (the clock turned).
void ClockFrames(benchmark::State& state, const GameChoice& choice, bool parts) {
  GameScreen s;
  s.Boot(choice);
  s.StartPlay();
  HeadlessApp& app = s.app();
  app.frameTime = 0.1f;
  s.DrawChanges(false);
  std::vector<double> us;
  for (auto _ : state) {
    for (int guard = 0; guard < 20; ++guard) {
      const Clock::time_point t0 = Clock::now();
      app.Step();
      const bool drawn = s.DrawChanges(parts);
      if (drawn) s.Present();
      const double spent = Micro(Clock::now() - t0);
      if (!drawn) continue;
      state.SetIterationTime(spent / 1e6);
      us.push_back(spent);
      break;
    }
  }
  if (s.game().nowState != GameState::Start) state.SkipWithError("left play");
  Report(state, us);
}
void ClockFrame(benchmark::State& state) { ClockFrames(state, {"Game", 0, 1, kLevelHard}, true); }
void ClockFrameWhole(benchmark::State& state) { ClockFrames(state, {"Game", 0, 1, kLevelHard}, false); }
void ClockFrameTwo(benchmark::State& state) { ClockFrames(state, {"GameMultiPlay", 0, 0, kLevelHard, true, 1}, true); }

void LogicLayout(benchmark::State& state) { Frames(state, {"Game", 0, 1, kLevelHard}, false); }

}  // namespace

BENCHMARK(PartBuild)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayFrameTwo)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StillFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StillFrameTwo)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClockFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClockFrameWhole)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClockFrameTwo)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(LogicLayout)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
