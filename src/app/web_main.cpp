// The browser's frame loop: the page's animation frames run one Tick each, the page's text
// box follows the focused field, the files fetched after the first frame are handed over,
// and the automation driver's commands come from the page.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/automation.h"
#include "app/game_app.h"
#include "app/platform.h"
#include "platform/engine.h"
#include "platform/web/browser_calls.h"
#include "platform/web/text_proxy.h"

namespace pt::app {

namespace {

// What the page fetches after the first frame, where the game keeps it, and what takes it.
struct LateFile {
  const char* site;  // on the page's site
  const char* file;  // in the game's file system
  void (*use)(GameApp&, const char* file);
  bool done = false;  // taken (or given up)
};

// Writes a late file into the file system once the page has it and hands it to the game;
// true once that is over, whether or not it could be written.
bool TakeLate(GameApp& game, const LateFile& late) {
  int size = 0;
  unsigned char* bytes = pt_page_take_late(late.site, &size);
  if (!bytes) return false;
  std::FILE* f = std::fopen(late.file, "wb");
  const bool written = f && std::fwrite(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  if (f) std::fclose(f);
  std::free(bytes);
  if (written) late.use(game, late.file);
  return true;
}

struct Runner {
  std::unique_ptr<GameApp> app;
  web::TextProxy text;
  // The poem face, the music, and the fuller interface font for players' names.
  LateFile late[3] = {
      {"fonts/poem.ttf", "/fonts/poem.ttf", [](GameApp& g, const char* f) { g.UsePoemFont(f); }},
      {"assets/sounds/music.ogg", "/assets/sounds/music.ogg", [](GameApp& g, const char*) { g.UseMusic("sounds/music.ogg"); }},
      {"fonts/names.otf", "/fonts/names.otf", [](GameApp& g, const char* f) { g.UseInterfaceFont(f); }},
  };
  double lastStart = 0;
  bool first = true;
};

Runner* runner = nullptr;  // lives as long as the page

void Frame() {
  Runner& r = *runner;
  const double start = emscripten_get_now();
  const bool more = r.app->Tick();
  int w = 0, h = 0;
  if (more && emscripten_get_canvas_element_size("#canvas", &w, &h) == EMSCRIPTEN_RESULT_SUCCESS)
    r.text.Sync(r.app->engine(), w, h);
  for (LateFile& late : r.late)
    if (more && !late.done) late.done = TakeLate(*r.app, late);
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

// Builds the game, then hands one Tick a frame to the browser's animation frames. Returns
// only when the game could not start (its exit status); the page keeps running the game
// after main has returned.
int RunOnPlatform(const Options& options) {
  // Keys reach SDL only through the canvas: what is typed into the page's text box over a
  // field is handed to the game by TextProxy, and must not arrive twice.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  try {
    runner = new Runner;
    runner->app = std::make_unique<GameApp>(options);
    if (Automation* a = runner->app->automation())
      a->SetAnswerSink([](const std::string& json) { pt_page_answer(json.c_str()); });
    if (const int rc = runner->app->Start(); rc != 0) return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poem-tiles: %s\n", e.what());
    return 1;
  }
  // 0 frames a second: the browser's animation frames pace the loop (the display's rate).
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}

}  // namespace pt::app

// window.poemTiles(line): one command for the --automation driver; 0 when the game runs without it.
extern "C" EMSCRIPTEN_KEEPALIVE int pt_automation_send(const char* line) {
  using pt::app::runner;
  if (!runner || !runner->app || !line) return 0;
  pt::app::Automation* a = runner->app->automation();
  if (!a) return 0;
  a->Submit(line);
  return 1;
}
