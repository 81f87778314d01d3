#include "app/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "core/settings.h"
#include "platform/engine.h"
#include "platform/file_prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_video.h"
#include "scenes/scenes.h"

#ifndef PT_ASSETS_DIR
#define PT_ASSETS_DIR "assets"
#endif

namespace pt::app {

namespace {

using Clock = std::chrono::steady_clock;

// The longest frame time the game sees: after a stall (a debugger, a slow disk) the game
// takes one long step instead of jumping ahead.
constexpr double kMaxFrameSeconds = 0.1;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string AssetsFolder(const Options& o) {
  if (o.assets) return *o.assets;
  if (const char* env = std::getenv("POEM_TILES_ASSETS"); env && *env) return env;
  return PT_ASSETS_DIR;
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
    const Clock::time_point now = Clock::now();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %.1f ms%s", text_.empty() ? "" : ", ", name,
                  std::chrono::duration<double, std::milli>(now - last_).count(), PeakMemory().c_str());
    text_ += buf;
    last_ = now;
  }
  const std::string& text() const { return text_; }

 private:
  Clock::time_point last_ = Clock::now();
  std::string text_;
};

struct PendingShots {
  std::vector<FrameShot> byFrame;
  std::vector<TimeShot> byTime;
  bool failed = false;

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

}  // namespace

int RunGame(const Options& options) {
  const Clock::time_point started = Clock::now();
  sdl::SdlLogger log(options.log || std::getenv("PT_LOG") != nullptr);
  Phases phases;
  try {
    sdl::SdlSystem system;
    phases.Mark("sdl");
    sdl::WindowConfig wc;
    wc.width = options.width;
    wc.height = options.height;
    sdl::SdlWindow window(wc, &log);
    phases.Mark("window");
    sdl::SdlResources resources(AssetsFolder(options));
    sdl::Fonts fonts(sdl::FontConfig::FromEnvironment(), &log);
    sdl::SdlRenderer renderer(window.renderer(), &resources, fonts, &log);
    phases.Mark("fonts");
    // The sound device (and, on desktop Linux, the mixer library) comes up once the
    // first frame is on screen; until then sources remember what they were asked to play.
    sdl::SdlAudio audio(&resources, &log, sdl::SdlAudio::When::Later);
    audio.StreamLongClipsWith([&resources](const std::string& path) { return resources.Open(path); });
    FilePrefs prefs(sdl::PrefsFilePath(&log), &log);
    SeededRandom random(options.seed ? *options.seed : std::random_device{}());
    sdl::SdlLinks links(&log);
    Services services;
    services.prefs = &prefs;
    services.resources = &resources;
    services.audio = &audio;
    services.random = &random;
    services.links = &links;
    services.log = &log;

    LoadAppSettings(resources, &log);
    Engine engine(services);
    RegisterScenes(engine);
    engine.LoadSceneNow(kFirstScene);
    if (options.afterFirstScene)
      if (const int rc = options.afterFirstScene(engine); rc != 0) return rc;
    phases.Mark("scene");
    std::string scene = engine.sceneName();
    log.Log("scene: " + scene);

    sdl::SdlInput input;
    PendingShots shots{options.frameShots, options.timeShots};
    const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(1, options.maxFps)));
    bool quit = false, paused = false, presented = false;
    sdl::Letterbox lb = window.CurrentLetterbox();
    Clock::time_point last = Clock::now();
    Clock::time_point deadline = last;

    while (!quit) {
      SDL_Event ev;
      const Vec2 ppp = window.PixelsPerPoint();
      while (!quit && (paused ? SDL_WaitEvent(&ev) : SDL_PollEvent(&ev))) {
        switch (ev.type) {
          case SDL_QUIT:
          case SDL_APP_TERMINATING:
            quit = true;
            break;
          case SDL_APP_WILLENTERBACKGROUND:
            // Mobile: stop drawing and sounding until the app is back in front.
            paused = true;
            audio.Pause();
            renderer.DropCaches();  // give the memory back while out of sight
            log.Log("app: in the background");
            break;
          case SDL_APP_DIDENTERFOREGROUND:
            if (paused) {
              paused = false;
              audio.Resume();
              last = deadline = Clock::now();
              log.Log("app: in the foreground");
            }
            break;
          case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone with the device; they are made again when drawn.
            renderer.DropCaches();
            break;
          default:
            input.Handle(ev, engine, lb, ppp);
        }
      }
      if (quit) break;

      const Clock::time_point now = Clock::now();
      const double dt = std::clamp(Seconds(now - last), 0.0, kMaxFrameSeconds);
      last = now;

      lb = window.CurrentLetterbox();
      engine.SetCanvasScale(lb.scale);
      engine.Frame(static_cast<float>(dt));
      if (!presented) phases.Mark("frame");
      if (engine.sceneName() != scene) {
        scene = engine.sceneName();
        log.Log("scene: " + scene);
      }
      input.SyncTextInput(engine, lb, ppp);

      renderer.BeginFrame(lb);
      RenderScene(engine, renderer);
      renderer.EndFrame();
      if (!presented) phases.Mark("draw");
      for (const std::string& path : shots.Due(engine.frameCount(), engine.time())) {
        std::string error;
        if (window.SaveScreenshot(path, error)) {
          log.Log("screenshot: frame " + std::to_string(engine.frameCount()) + " at " +
                  std::to_string(engine.time()) + " s -> " + path);
        } else {
          std::fprintf(stderr, "poem-tiles: screenshot %s failed: %s\n", path.c_str(), error.c_str());
          shots.failed = true;
        }
      }
      window.Present();
      if (!presented) {
        presented = true;
        const auto mono = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
        char line[128];
        std::snprintf(line, sizeof line, "first frame presented (monotonic %.3f ms, %.1f ms after start)", mono,
                      Seconds(Clock::now() - started) * 1000);
        log.Log(line);
        phases.Mark("present");
        log.Log("startup: " + phases.text());
        const Clock::time_point soundFrom = Clock::now();
        if (audio.Open()) {
          char sound[96];
          std::snprintf(sound, sizeof sound, "audio: open %.1f ms after the first frame%s",
                        Seconds(Clock::now() - soundFrom) * 1000, PeakMemory().c_str());
          log.Log(sound);
        }
      } else {
        audio.Poll();
      }
      if (options.frames && engine.frameCount() >= options.frames) quit = true;
      if (options.exitAfterScreenshots && shots.byFrame.empty() && shots.byTime.empty()) quit = true;

      // A cap for displays that do not pace presents (no vsync, dummy driver): frames
      // are started on a fixed schedule; game time still follows the clock.
      deadline += pace;
      const Clock::time_point after = Clock::now();
      if (deadline < after - pace) deadline = after;  // fell behind: do not rush to catch up
      if (!quit && after < deadline)
        SDL_Delay(static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - after).count()));
    }

    for (auto& s : shots.byFrame)
      std::fprintf(stderr, "poem-tiles: screenshot %s not taken: the run ended before frame %llu\n", s.path.c_str(),
                   static_cast<unsigned long long>(s.frame));
    for (auto& s : shots.byTime)
      std::fprintf(stderr, "poem-tiles: screenshot %s not taken: the run ended before %.3f s of game time\n",
                   s.path.c_str(), s.seconds);
    const bool allShots = shots.byFrame.empty() && shots.byTime.empty() && !shots.failed;
    log.Log("exit after " + std::to_string(engine.frameCount()) + " frames, " + std::to_string(engine.time()) +
            " s of game time");
    return allShots ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poem-tiles: %s\n", e.what());
    return 1;
  }
}

}  // namespace pt::app
