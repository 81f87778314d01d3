#include "platform/web/web_main.h"

#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/game_app.h"
#include "platform/engine.h"

namespace pt::web {

namespace {

// Tells the page the first frame is up (it hides the loading bar and fetches the late
// fonts), and each later frame's length and the part of it the game used, in ms.
EM_JS(void, pt_page_first_frame, (), {
  if (window.ptPage) window.ptPage.firstFrame();
});
EM_JS(void, pt_page_frame, (double interval, double work), {
  if (window.ptPage) window.ptPage.frameDone(interval, work);
});

struct Runner {
  std::unique_ptr<app::GameApp> app;
  double lastStart = 0;
  bool first = true;
};

Runner* runner = nullptr;  // lives as long as the page

void Frame() {
  Runner& r = *runner;
  const double start = emscripten_get_now();
  const bool more = r.app->Tick();
  const double end = emscripten_get_now();
  if (r.first) {
    r.first = false;
    pt_page_first_frame();
  } else {
    pt_page_frame(start - r.lastStart, end - start);
  }
  r.lastStart = start;
  if (!more) {
    emscripten_cancel_main_loop();
    const int rc = r.app->Finish();
    std::printf("poem-tiles: the run ended (%d)\n", rc);
  }
}

}  // namespace

int RunInBrowser(const app::Options& options) {
  try {
    runner = new Runner;
    runner->app = std::make_unique<app::GameApp>(options);
    if (const int rc = runner->app->Start(); rc != 0) return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poem-tiles: %s\n", e.what());
    return 1;
  }
  // 0 frames a second: the browser's animation frames pace the loop (the display's rate).
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}

}  // namespace pt::web
