#include "app/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "app/automation.h"
#include "app/launch.h"
#include "core/audio_controller.h"
#include "core/settings.h"
#include "app/platform.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_video.h"
#include "scenes/scenes.h"

namespace pt::app {

namespace {

using Steady = std::chrono::steady_clock;

// A layer drawn ahead costs 2-4 ms at 1920 x 1080 (drawn, read back): one in a frame that
// draws nothing else.
constexpr int kLayersAheadPerFrame = 1;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }
double SteadySeconds() { return Seconds(Steady::now().time_since_epoch()); }

std::string AssetsFolder(const Options& o) {
  if (o.assets) return *o.assets;
  if (const char* env = std::getenv("POEM_TILES_ASSETS"); env && *env) return env;
  return DefaultAssetsFolder();
}

// --log or PT_LOG; a PT_LOG that is no switch is said on stderr (the log is not up yet).
bool LogOn(const Options& o) {
  std::string problem;
  const bool on = LogWanted(o, std::getenv("PT_LOG"), &problem);
  if (!problem.empty()) std::fprintf(stderr, "poem-tiles: %s\n", problem.c_str());
  return on;
}

// " (peak 12.3 MB)" where the system tells the peak resident memory so far, else "".
std::string PeakMemory() {
#ifdef __linux__
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    if (kb >= 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " (peak %.1f MB)", static_cast<double>(kb) / 1024);
      return buf;
    }
  }
#endif
  return {};
}

// Start-up phases for the log: "startup: sdl 3.0 ms, window 1.1 ms, ...".
class Phases {
 public:
  void Mark(const char* name) {
    const Steady::time_point now = Steady::now();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %.1f ms%s", text_.empty() ? "" : ", ", name,
                  std::chrono::duration<double, std::milli>(now - last_).count(), PeakMemory().c_str());
    text_ += buf;
    last_ = now;
  }
  const std::string& text() const { return text_; }

 private:
  Steady::time_point last_ = Steady::now();
  std::string text_;
};

// Marks a start-up phase where it stands among the members being built.
struct PhaseMark {
  PhaseMark(Phases& phases, const char* name) { phases.Mark(name); }
};

struct PendingShots {
  std::vector<FrameShot> byFrame;
  std::vector<TimeShot> byTime;
  bool failed = false;

  bool AnyDue(uint64_t frame, double time) const {
    return std::any_of(byFrame.begin(), byFrame.end(), [&](const FrameShot& s) { return s.frame == frame; }) ||
           std::any_of(byTime.begin(), byTime.end(), [&](const TimeShot& s) { return time + 1e-9 >= s.seconds; });
  }
  // The paths due at this frame, taken off the list.
  std::vector<std::string> Due(uint64_t frame, double time) {
    std::vector<std::string> due;
    std::erase_if(byFrame, [&](const FrameShot& s) {
      if (s.frame != frame) return false;
      due.push_back(s.path);
      return true;
    });
    std::erase_if(byTime, [&](const TimeShot& s) {
      if (time + 1e-9 < s.seconds) return false;
      due.push_back(s.path);
      return true;
    });
    return due;
  }
};

bool SameLetterbox(const Letterbox& a, const Letterbox& b) {
  return a.scale == b.scale && a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.windowWidth == b.windowWidth &&
         a.windowHeight == b.windowHeight;
}

// Between frames that draw nothing new the loop sleeps this long at most: as long as the
// engine's longest step, so engine time keeps up with the clock, and so that logic that
// polls (conditions, requests) still runs ten times a second.
constexpr double kIdleFrameSeconds = Engine::kMaxStepSeconds;
// Frames that repaint only what changed draw the whole frame at least this often (ms).
constexpr uint64_t kWholeFrameMs = 10000;

// What the renderer's caches hold now and held at most in the scene that ends, for the log.
std::string CacheFiguresText(const sdl::SdlRenderer& r) {
  const sdl::SdlRenderer::CacheFigures now = r.cacheFigures(), peak = r.cachePeaks();
  std::string out;
  auto one = [&out](const char* name, const sdl::SdlRenderer::CacheFigure& n, const sdl::SdlRenderer::CacheFigure& m) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s%s %zu kB in %zu (most %zu kB in %zu)", out.empty() ? "" : ", ", name,
                  n.bytes >> 10, n.entries, m.bytes >> 10, m.entries);
    out += buf;
  };
  one("text", now.text, peak.text);
  one("layouts", now.layouts, peak.layouts);
  one("pictures", now.pictures, peak.pictures);
  one("widths", now.widths, peak.widths);
  return out;
}

// The start-up lasts as long as the first screen is shown on its own (the opening's first
// card): the network (libcurl, the version check, shares kept from the last run) and the
// decoding of the sound effects wait until then, and for a frame with nothing to draw, so
// that neither costs the first screen's frames or memory. A screen that never goes still
// waits twice as long.
constexpr double kStartupSeconds = 3;

}  // namespace

struct GameApp::Parts {
  explicit Parts(const Options& o)
      : log(LogOn(o)),
        window(WindowOf(o), &log),
        resources(AssetsFolder(o)),
        fonts(sdl::FontConfig::FromEnvironment(), &log),
        renderer(window.renderer(), &resources, fonts, &log),
        // The sound device (and, on desktop Linux, the mixer library) comes up once the
        // first frame is on screen; until then sources remember what they were asked to play.
        audio(&resources, &log, sdl::SdlAudio::When::Later, AudioBufferFrames()),
        platform(MakePlatform(&log)),
        random(o.seed ? *o.seed : std::random_device{}()),
        links(&log),
        engine(ServicesOf(*this)),
        shots{o.frameShots, o.timeShots} {}

  static sdl::WindowConfig WindowOf(const Options& o) {
    sdl::WindowConfig wc;
    wc.width = o.width;
    wc.height = o.height;
    return wc;
  }
  static Services ServicesOf(Parts& p) {
    Services s;
    s.prefs = &p.platform->prefs();
    s.resources = &p.resources;
    s.audio = &p.audio;
    s.random = &p.random;
    s.links = &p.links;
    s.log = &p.log;
    s.http = &p.platform->http();
    s.store = &p.platform->store();
    s.sharer = &p.platform->sharer();
    s.exit = p.platform->exit();
    s.systemLanguage = sdl::PreferredLanguage();
    return s;
  }

  Steady::time_point started = Steady::now();
  Phases phases;
  sdl::SdlLogger log;
  sdl::SdlSystem system;
  PhaseMark sdlUp{phases, "sdl"};
  sdl::SdlWindow window;
  PhaseMark windowUp{phases, "window"};
  sdl::SdlResources resources;
  sdl::Fonts fonts;
  sdl::SdlRenderer renderer;
  PhaseMark fontsUp{phases, "fonts"};
  sdl::SdlAudio audio;
  std::unique_ptr<Platform> platform;  // preferences, HTTP and what runs beside the game
  SeededRandom random;
  sdl::SdlLinks links;
  Engine engine;
  sdl::SdlInput input;
  PendingShots shots;
  std::unique_ptr<Automation> automation;
  DrawList drawList;
  Letterbox lb;
  Letterbox drawnLb;  // the window's fit when the last frame was drawn
  uint64_t wholeDrawnMs = 0;  // when the last frame drawn whole began (SDL's clock)
  bool redraw = true;      // the window's pixels are lost or stale: draw the next frame
  bool drew = false;       // the last frame was drawn and presented
  uint64_t presents = 0;
  uint64_t itemsDrawn = 0;
  std::string scene;
  uint64_t scenesLoaded = 0;  // the engine's count when the renderer was last told
  bool quit = false, paused = false, presented = false;
  bool startupOver = false;
  double last = 0;      // clock reading of the last step
  double deadline = 0;  // when the next frame is due (the frame cap)
};

GameApp::GameApp(const Options& options, Clock clock) : options_(options), clock_(std::move(clock)) {
  if (!clock_) clock_ = SteadySeconds;
  p_ = std::make_unique<Parts>(options_);
  Parts& p = *p_;
  p.audio.StreamLongClipsWith([&p](const std::string& path) { return p.resources.Open(path); });
  p.log.Log("assets: " + AssetsFolder(options_));
  LoadAppSettings(p.resources, &p.log);
  p.platform->UseSettings(AppSettings::Current(), AssetsFolder(options_));
  RegisterScenes(p.engine);
  p.lb = p.window.CurrentLetterbox();
  p.engine.SetCanvasSize(p.lb.canvasSize());  // the first scene is laid out for the window
  p.engine.LoadSceneNow(kFirstScene);
  p.phases.Mark("scene");
  p.scene = p.engine.sceneName();
  p.scenesLoaded = p.engine.scenesLoaded();
  p.log.Log("scene: " + p.scene);
  p.lb = p.window.CurrentLetterbox();
  p.last = p.deadline = clock_();
  if (options_.automation) p.automation = p.platform->MakeAutomation();
}

GameApp::~GameApp() = default;

Engine& GameApp::engine() { return p_->engine; }

void GameApp::UseInterfaceFont(const std::string& path) { UseFontFile(false, path); }

void GameApp::UsePoemFont(const std::string& path) { UseFontFile(true, path); }

void GameApp::UseFontFile(bool poem, const std::string& path) {
  p_->fonts.ReplaceFile(poem ? FontFace::Poem : FontFace::Ui, sdl::FontFile{path, 0});
  p_->renderer.DropCaches();
  p_->redraw = true;
  p_->log.Log(std::string("font: the ") + (poem ? "poem" : "interface") + " face is now " + path);
}

void GameApp::PicturesChanged() {
  p_->renderer.DropCaches();
  p_->redraw = true;
}

bool GameApp::PoemFontHas(std::string_view text) { return p_->fonts.Draws(FontFace::Poem, text, false); }

void GameApp::UseSite(Site* site) { p_->engine.services().site = site; }

void GameApp::UseMusic(const std::string& asset) {
  Audio* audio = p_->engine.services().audio;
  if (!audio || !AudioController::instate) return;
  const AudioClip clip = audio->LoadClip(asset);
  if (!clip.valid()) return;  // LoadClip has said why
  AudioController::instate->UseMusic(clip);
  p_->log.Log("audio: the music is now " + asset);
}

int GameApp::Start() {
  std::string error;
  if (ValidateLaunch(options_.launch, p_->resources, error) != 0) {
    std::fprintf(stderr, "poem-tiles: %s\n", error.c_str());
    return kLaunchBadUsage;
  }
  ApplyLaunch(p_->engine, options_.launch);
  return 0;
}

void GameApp::HandleEvents() {
  Parts& p = *p_;
  const Vec2 ppp = p.window.PixelsPerPoint();
  SDL_Event ev;
  while (!p.quit && SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        p.quit = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        // Mobile: stop drawing and sounding until the app is back in front.
        p.paused = true;
        p.audio.Pause();
        p.renderer.DropCaches();  // give the memory back while out of sight
        p.log.Log("app: in the background");
        p.engine.OutOfSight();  // seen at the first frame after the return
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        if (p.paused) {
          p.paused = false;
          p.audio.Resume();
          p.last = p.deadline = clock_();  // time in the background is not played
          p.log.Log("app: in the foreground");
        }
        break;
      case SDL_RENDER_DEVICE_RESET:
        // Every texture is gone with the device; they are made again when drawn.
        p.renderer.DropCaches();
        p.redraw = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
        p.redraw = true;
        break;
      case SDL_WINDOWEVENT:
        // Uncovered, shown again or resized: the pixels on screen are not the last frame's.
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
            ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          p.redraw = true;
        p.input.Handle(ev, p.engine, p.lb, ppp);
        break;
      default:
        p.input.Handle(ev, p.engine, p.lb, ppp);
    }
  }
}

void GameApp::Step() {
  Parts& p = *p_;
  const double now = clock_();
  const double elapsed = now - p.last;  // the engine clamps what animation sees
  p.last = now;
  p.lb = p.window.CurrentLetterbox();
  p.engine.SetCanvasScale(p.lb.scale);
  p.engine.SetCanvasSize(p.lb.canvasSize());
  p.engine.Frame(elapsed);
  if (!p.presented) p.phases.Mark("frame");
  if (p.engine.scenesLoaded() != p.scenesLoaded) {
    p.scenesLoaded = p.engine.scenesLoaded();
    if (p.engine.sceneName() != p.scene) {
      p.scene = p.engine.sceneName();
      p.log.Log("scene: " + p.scene + "; caches " + CacheFiguresText(p.renderer));
    }
    // What the last scene drew goes with it once the new one has been drawn for a while.
    p.renderer.SceneChanged(SDL_GetTicks64());
  }
  p.input.SyncTextInput(p.engine, p.lb, p.window.PixelsPerPoint());
  if (p.startupOver) p.audio.Poll();  // a sound played before then is decoded as it plays
}

void GameApp::Draw() {
  Parts& p = *p_;
  p.drawList.Collect(p.engine);
  const bool shotDue = p.shots.AnyDue(p.engine.frameCount(), p.engine.time()) ||
                       (p.automation && p.automation->shotDue());
  p.drew = p.redraw || p.drawList.Changed() || shotDue || !SameLetterbox(p.lb, p.drawnLb);
  const uint64_t nowMs = SDL_GetTicks64();
  if (!p.drew) {  // the screen already shows this frame
    p.renderer.ReleaseIdle(nowMs);
    // A frame with time to spare: the layers of the fades to come are drawn now, one a frame,
    // so that the frame a fade starts in only blends them.
    p.drawList.DrawAhead(p.engine, p.renderer, kLayersAheadPerFrame);
    return;
  }
  p.renderer.BeginFrame(p.lb, nowMs);
  // Only where the drawing changed, over the last frame's pixels; now and then the whole
  // frame, so that the caches see what stands still as in use and let go of the rest.
  const bool whole = p.redraw || !SameLetterbox(p.lb, p.drawnLb) || nowMs - p.wholeDrawnMs >= kWholeFrameMs;
  const bool part = !whole && p.drawList.DrawChanged(p.renderer);
  if (whole) p.drawList.Draw(p.renderer);
  if (!part) p.wholeDrawnMs = nowMs;
  p.itemsDrawn += p.drawList.items().size();
  p.renderer.EndFrame();
  p.redraw = false;
  p.drawnLb = p.lb;
  if (!p.presented) p.phases.Mark("draw");
}

void GameApp::TakeScreenshots() {
  Parts& p = *p_;
  for (const std::string& path : p.shots.Due(p.engine.frameCount(), p.engine.time())) {
    std::string error;
    if (p.window.SaveScreenshot(path, error)) {
      p.log.Log("screenshot: frame " + std::to_string(p.engine.frameCount()) + " at " +
                std::to_string(p.engine.time()) + " s -> " + path);
    } else {
      std::fprintf(stderr, "poem-tiles: screenshot %s failed: %s\n", path.c_str(), error.c_str());
      p.shots.failed = true;
    }
  }
}

void GameApp::Present() {
  Parts& p = *p_;
  if (!p.drew) return;
  p.window.Present();
  ++p.presents;
  if (!p.presented) FirstPresented();
}

void GameApp::FirstPresented() {
  Parts& p = *p_;
  p.presented = true;
  const auto mono = std::chrono::duration<double, std::milli>(Steady::now().time_since_epoch()).count();
  char line[128];
  std::snprintf(line, sizeof line, "first frame presented (monotonic %.3f ms, %.1f ms after start)", mono,
                Seconds(Steady::now() - p.started) * 1000);
  p.log.Log(line);
  p.phases.Mark("present");
  p.log.Log("startup: " + p.phases.text());
  const Steady::time_point soundFrom = Steady::now();
  if (p.audio.Open()) {
    char sound[96];
    std::snprintf(sound, sizeof sound, "audio: open %.1f ms after the first frame%s",
                  Seconds(Steady::now() - soundFrom) * 1000, PeakMemory().c_str());
    p.log.Log(sound);
  }
}

void GameApp::EndStartupWhenDue() {
  Parts& p = *p_;
  if (p.startupOver || !p.presented) return;
  const double t = p.engine.time();
  if (t < kStartupSeconds || (p.drew && t < 2 * kStartupSeconds)) return;
  p.startupOver = true;
  char line[96];
  std::snprintf(line, sizeof line, "startup: over at %.1f s of game time%s", t, PeakMemory().c_str());
  p.log.Log(line);
  p.platform->StartupOver();
}

AutomationView GameApp::View() {
  Parts& p = *p_;
  return {p.engine, p.window.window(), p.lb, p.window.PixelsPerPoint(),
          [&p](const std::string& path, std::string& error) { return p.window.SaveScreenshot(path, error); },
          &p.fonts};
}

bool GameApp::Tick() {
  Parts& p = *p_;
  if (p.quit) return false;
  if (p.automation) {
    p.automation->BeforeEvents(View());
    if (p.automation->quitRequested()) p.quit = true;
  }
  HandleEvents();
  if (p.quit) return false;
  if (p.paused) return true;  // nothing runs in the background; Pace waits for the return
  Step();
  Draw();
  if (p.drew) {
    TakeScreenshots();
    if (p.automation) p.automation->AfterDraw(View());
  }
  Present();
  EndStartupWhenDue();
  if (options_.frames && p.engine.frameCount() >= options_.frames) p.quit = true;
  if (options_.exitAfterScreenshots && p.shots.byFrame.empty() && p.shots.byTime.empty()) p.quit = true;
  return !p.quit;
}

void GameApp::Pace() {
  Parts& p = *p_;
  if (p.quit) return;
  if (p.paused) {
    SDL_WaitEvent(nullptr);  // leaves the event queued for the next Tick
    return;
  }
  if (!p.drew && !(p.automation && p.automation->busy())) {
    // Nothing changed on screen: sleep until input, the next delayed call or timed wait,
    // or the next idle frame, whichever comes first.
    double wait = kIdleFrameSeconds;
    if (const int64_t due = p.engine.NextDueUs(); due >= 0)
      wait = std::min(wait, static_cast<double>(due - p.engine.timeUs()) / 1e6);
    WaitForInput(wait);
    p.deadline = clock_();
    return;
  }
  // A cap for displays that do not pace presents (no vsync, dummy driver): frames are
  // started on a fixed schedule; game time still follows the clock.
  const double pace = 1.0 / std::max(1, options_.maxFps);
  p.deadline += pace;
  const double after = clock_();
  if (p.deadline < after - pace) p.deadline = after;  // fell behind: do not rush to catch up
  if (after < p.deadline) SDL_Delay(static_cast<Uint32>((p.deadline - after) * 1000));
}

void GameApp::WaitForInput(double seconds) {
  Parts& p = *p_;
  const double until = clock_() + seconds;
  for (double left = seconds; left > 0; left = until - clock_()) {
    // The driver's commands arrive on a pipe SDL does not watch: look at it now and then.
    const double slice = p.automation ? std::min(left, 0.01) : left;
    if (SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(slice * 1000))) == 1) return;
    if (p.automation && p.automation->InputReady()) return;
  }
}

uint64_t GameApp::presentCount() const { return p_->presents; }

GameApp::DrawCounts GameApp::drawCounts() const {
  const sdl::SdlRenderer& r = p_->renderer;
  return {p_->presents, r.layersDrawn(), r.textRasterised(), r.layerPixelsBlended(), r.layerPixelsFilled(),
          p_->itemsDrawn};
}

Automation* GameApp::automation() { return p_->automation.get(); }

int GameApp::Finish() {
  Parts& p = *p_;
  for (auto& s : p.shots.byFrame)
    std::fprintf(stderr, "poem-tiles: screenshot %s not taken: the run ended before frame %llu\n", s.path.c_str(),
                 static_cast<unsigned long long>(s.frame));
  for (auto& s : p.shots.byTime)
    std::fprintf(stderr, "poem-tiles: screenshot %s not taken: the run ended before %.3f s of game time\n",
                 s.path.c_str(), s.seconds);
  const bool allShots = p.shots.byFrame.empty() && p.shots.byTime.empty() && !p.shots.failed;
  p.log.Log("exit after " + std::to_string(p.engine.frameCount()) + " frames, " + std::to_string(p.engine.time()) +
            " s of game time");
  return allShots ? 0 : 1;
}

int RunGame(const Options& options) {
  try {
    GameApp app(options);
    if (const int rc = app.Start(); rc != 0) return rc;
    while (app.Tick()) app.Pace();
    return app.Finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poem-tiles: %s\n", e.what());
    return 1;
  }
}

}  // namespace pt::app
