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
#include <string>
#include <string_view>

#include "app/automation.h"
#include "app/game_app.h"
#include "app/platform.h"
#include "core/controller.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/web/browser_calls.h"
#include "platform/web/text_proxy.h"

namespace pt::app {

namespace {

// What the game does with each role of the files the page fetches after the first frame;
// the build's late.json says which file has which role. A file is written at its path on
// the site in the game's file system ("fonts/poem.ttf" as "/fonts/poem.ttf").
struct LateRole {
  const char* role;
  void (*use)(GameApp&, const std::string& path);
  bool done = false;  // taken (or given up)
};

// "/assets/sounds/music.ogg" as the asset "sounds/music.ogg"; empty outside the assets.
std::string AssetName(const std::string& path) {
  const std::string folder = DefaultAssetsFolder() + "/";
  return path.starts_with(folder) ? path.substr(folder.size()) : std::string();
}

void UseMusicFile(GameApp& game, const std::string& path) {
  if (const std::string asset = AssetName(path); !asset.empty()) game.UseMusic(asset);
  else std::fprintf(stderr, "poem-tiles: the music %s is not among the assets\n", path.c_str());
}

// Writes the role's file into the file system once the page has it and hands it to the
// game; true once that is over, whether or not it could be written.
bool TakeLate(GameApp& game, const LateRole& late) {
  int size = 0;
  char* site = nullptr;
  unsigned char* bytes = pt_page_take_late(late.role, &size, &site);
  if (!bytes) return false;
  const std::string path = "/" + std::string(site ? site : "");
  std::free(site);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool written = f && std::fwrite(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  if (f) std::fclose(f);
  std::free(bytes);
  if (written) late.use(game, path);
  else std::fprintf(stderr, "poem-tiles: cannot write %s, fetched for the %s\n", path.c_str(), late.role);
  return true;
}

// The page as the game's site: the poem face's font still to come, a font download being
// retried, and a newer build waiting in the service worker.
class PageSite : public Site {
 public:
  PageSite(GameApp& app, const LateRole& poemFace) : app_(app), poemFace_(poemFace) {}
  bool PoemGlyphsComing(std::string_view text) override { return !poemFace_.done && !app_.PoemFontHas(text); }
  double FontRetryIn() override { return pt_page_font_retry_in(); }
  bool UpdateReady() override { return pt_page_update_ready() != 0; }
  void TakeUpdate() override { pt_page_take_update(); }

 private:
  GameApp& app_;
  const LateRole& poemFace_;
};

// The poem card's pinyin, which the game reads by its asset name when a card first shows it.
void UseReadingsFile(GameApp&, const std::string& path) {
  const std::string asset = DefaultAssetsFolder() + "/pinyin.tsv";
  if (std::rename(path.c_str(), asset.c_str()) != 0)
    std::fprintf(stderr, "poem-tiles: cannot move %s to %s\n", path.c_str(), asset.c_str());
}

struct Runner {
  std::unique_ptr<GameApp> app;
  std::unique_ptr<PageSite> site;
  web::TextProxy text;
  LateRole late[4] = {
      {"poem-face", [](GameApp& g, const std::string& f) { g.UsePoemFont(f); }},
      {"music", UseMusicFile},
      {"names-face", [](GameApp& g, const std::string& f) { g.UseInterfaceFont(f); }},  // for players' names
      {"readings", UseReadingsFile},
  };
  double lastStart = 0;
  GameApp::DrawCounts counts;  // at the end of the last frame
  bool first = true;
  int language = -1;  // the one the page was last told of
};

Runner* runner = nullptr;  // lives as long as the page

void Frame() {
  Runner& r = *runner;
  const double start = emscripten_get_now();
  const bool more = r.app->Tick();
  int w = 0, h = 0;
  if (more && emscripten_get_canvas_element_size("#canvas", &w, &h) == EMSCRIPTEN_RESULT_SUCCESS)
    r.text.Sync(r.app->engine(), w, h);
  for (LateRole& late : r.late)
    if (more && !late.done) late.done = TakeLate(*r.app, late);
  // The page sets its lang and brings this language's pictures.
  if (const Controller* c = Controller::instate; more && c && static_cast<int>(c->lng) != r.language) {
    r.language = static_cast<int>(c->lng);
    pt_page_language(c->lng == Lng::Eng ? 1 : 0);
  }
  const double end = emscripten_get_now();
  if (r.first) {
    r.first = false;
    pt_page_first_frame();
  } else {
    const GameApp::DrawCounts now = r.app->drawCounts();
    pt_page_frame(start - r.lastStart, end - start, static_cast<int>(now.presents - r.counts.presents),
                  static_cast<int>(now.layersDrawn - r.counts.layersDrawn),
                  static_cast<int>(now.textRasterised - r.counts.textRasterised),
                  static_cast<double>(now.layerPixels - r.counts.layerPixels),
                  static_cast<double>(now.filledPixels - r.counts.filledPixels),
                  static_cast<int>(now.itemsDrawn - r.counts.itemsDrawn));
  }
  r.counts = r.app->drawCounts();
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
    runner->site = std::make_unique<PageSite>(*runner->app, runner->late[0]);
    runner->app->UseSite(runner->site.get());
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

// The page has written new pictures over those at their paths: they are read again.
extern "C" EMSCRIPTEN_KEEPALIVE void pt_pictures_changed() {
  using pt::app::runner;
  if (runner && runner->app) runner->app->PicturesChanged();
}

// window.poemTiles(line): one command for the --automation driver; 0 when the game runs without it.
extern "C" EMSCRIPTEN_KEEPALIVE int pt_automation_send(const char* line) {
  using pt::app::runner;
  if (!runner || !runner->app || !line) return 0;
  pt::app::Automation* a = runner->app->automation();
  if (!a) return 0;
  a->Submit(line);
  return 1;
}
