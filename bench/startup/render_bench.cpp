// The SDL renderer drawing a 1920 x 1080 scene of 60 labels (Kai and interface text, some
// with size mark-up) into SDL's software renderer under the dummy video driver.
//   DrawScene/mode:0  background only (clear, fill, present): the floor.
//   DrawScene/mode:1  with the caches: after the first frame nothing is rasterised.
//   DrawScene/mode:2  caches dropped before every frame, so every label is laid out and
//                     rasterised again; the difference to mode 1 is what the cache saves.
// Each frame is timed through the present, when SDL rasterises what was queued.
// Counters: rasterised text pieces per frame; median and 99th percentile (microseconds).
//   TitlePicture/W  the opening title (a 1920 x 1080 palette PNG) read and written at
//                   W x (W * 9 / 16) into plain memory, as the software renderer does on
//                   the first frame; W = 1920 is the hardware renderer's copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/png_image.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"
#include "percentiles.h"

namespace {

using namespace pt;
using namespace pt::sdl;

struct Scene {
  std::vector<Label> labels;
  std::vector<Rect> rects;
};

Scene MakeScene() {
  const char* lines[] = {"春眠不覺曉", "處處聞啼鳥", "夜來風雨聲", "花落知多少", "床前明月光", "疑是地上霜",
                         "舉頭望明月", "低頭思故鄉", "白日依山盡", "黃河入海流", "欲窮千里目", "更上一層樓"};
  Scene s;
  for (int i = 0; i < 60; ++i) {
    Label l;
    const int row = i / 6, col = i % 6;
    if (i % 3 == 0) {
      l.text = std::string(lines[i % 12]) + "<size=30>孟浩然</size>";
      l.face = FontFace::Ui;
      l.fontSize = 44;
    } else if (i % 3 == 1) {
      l.text = lines[i % 12];
      l.face = FontFace::Poem;
      l.fontSize = 56;
    } else {
      l.text = "Theme " + std::to_string(i) + "\nPoems: " + std::to_string(i * 7);
      l.fontSize = 36;
    }
    s.labels.push_back(l);
    s.rects.push_back({static_cast<float>(col) * 320, static_cast<float>(row) * 108, 300, 100});
  }
  return s;
}

void DrawScene(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SdlSystem system;
  WindowConfig wc;
  wc.width = 1920;
  wc.height = 1080;
  SdlWindow window(wc, nullptr);
  Fonts fonts(FontConfig::FromEnvironment(), nullptr);
  MemoryResources resources;
  const int64_t mode = state.range(0);
  SdlRenderer renderer(window.renderer(), &resources, fonts, nullptr);
  const Scene scene = MakeScene();
  const Letterbox lb = window.CurrentLetterbox();
  auto frame = [&] {
    if (mode == 2) renderer.DropCaches();
    renderer.BeginFrame(lb);
    renderer.FillRect({0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1}, 0);
    if (mode != 0)
      for (size_t i = 0; i < scene.labels.size(); ++i) renderer.DrawText(scene.labels[i], scene.rects[i], 1);
    renderer.EndFrame();
    window.Present();
  };
  frame();  // warm-up: the first frame always rasterises
  const uint64_t before = renderer.textRasterised();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  pt::bench::Report(state, us);
  state.counters["rasterised/frame"] = benchmark::Counter(
      static_cast<double>(renderer.textRasterised() - before) / static_cast<double>(state.iterations()));
  state.counters["text_cache_MB"] = static_cast<double>(renderer.textCache().cost()) / (1 << 20);
}

void TitlePicture(benchmark::State& state) {
  SdlResources assets(PT_ASSETS_DIR);
  const std::optional<std::string> file = assets.LoadBytes("pictures/opening_title_chs.png");
  if (!file) {
    state.SkipWithError("no title picture");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = w * 9 / 16;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (auto _ : state) {
    PngImage png;
    std::string error;
    if (!png.Read(*file, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    png.Write(pixels.data(), w * 4, w, h);
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(TitlePicture)->Arg(1280)->Arg(1000)->Arg(1920)->Unit(benchmark::kMillisecond);

BENCHMARK(DrawScene)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
