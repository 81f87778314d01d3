// A player's whole path, frame by frame: the real program (GameApp, --automation, SDL's
// software renderer under the dummy video driver) at 1920 x 1080 plays the menu into a
// game, the game to its result (solved by the autoplayer, Hard) and back to the menu, with
// one player and then with two. Every drawn frame (events, logic, layout, drawing and
// SDL_RenderPresent) is timed in the main thread's CPU time and filed under the phase it
// belongs to; each phase prints its median, 99th percentile and maximum beside the same
// figures of a plain SDL frame (a clear, a few fills and 40 cached labels, presented) run in
// the same process before and after the game, and the ratios to it (the figures to compare
// between machines). Frames that present nothing are not in those figures; the most CPU
// one of them took is printed per phase after them.
//
// Game time runs on a clock of its own, 1/60 s a frame, so every run plays the same frames.
// Frames follow one another as fast as they are made, faster than a display would show
// them; with --real-time each waits for its 1/60 s on the wall clock too, so what the
// renderer times by the wall clock (how long it keeps an ended layer, cached text) sees
// a player's pace.
//
// With --perf-phase, perf (started with --control fifo:CTL -D -1) records only the frames
// of the phases whose names contain the given text: the program writes "enable" and
// "disable" to the fifo named by --perf-ctl around each of them.
//
// Usage: pt_bench_timeline [--players 1|2|12] [--poem N] [--plain-frames N] [--frames-csv PATH]
//                          [--real-time 1] [--perf-ctl FIFO --perf-phase TEXT]
#include <SDL.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/automation.h"
#include "app/autoplay.h"
#include "app/game_app.h"
#include "game/game_controller.h"
#include "platform/engine.h"
#include "platform/sdl/fonts.h"

namespace {

using pt::GameController;
using pt::GameState;

double gNow = 0;  // the game's clock, seconds
bool gRealTime = false;
std::FILE* gPerfCtl = nullptr;
std::string gPerfPhase;

// Turns perf's recording on for the frames of the phase named, off for the others.
void PerfFor(const std::string& phase) {
  static bool on = false;
  const bool want = gPerfCtl && phase.find(gPerfPhase) != std::string::npos;
  if (!gPerfCtl || want == on) return;
  on = want;
  std::fputs(on ? "enable\n" : "disable\n", gPerfCtl);
  std::fflush(gPerfCtl);
}
// Frames of a command that runs through a game: filed by the game's state once the game
// scene is on, before it under the menu's loading.
const std::string kInGame = "menu: loading the game";

// Sleeps until the wall clock has run as long as the game's clock since the first call.
void KeepPace() {
  static timespec start{};
  if (start.tv_sec == 0 && start.tv_nsec == 0) clock_gettime(CLOCK_MONOTONIC, &start);
  const long long due = static_cast<long long>(gNow * 1e9);
  timespec at{start.tv_sec + static_cast<time_t>(due / 1000000000), start.tv_nsec + static_cast<long>(due % 1000000000)};
  if (at.tv_nsec >= 1000000000) at.tv_sec += 1, at.tv_nsec -= 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

double ThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Figures {
  size_t n = 0;
  double median = 0, p99 = 0, max = 0;
};

Figures Summarise(std::vector<double> ms) {
  Figures f;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.n = ms.size();
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * 0.99))];
  f.max = ms.back();
  return f;
}

// The plain SDL frame: what any SDL program pays for a full-HD frame of a few fills and
// labels, with the labels rasterised once.
std::vector<double> PlainFrames(int frames) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) throw std::runtime_error(SDL_GetError());
  SDL_Window* win = SDL_CreateWindow("plain", 0, 0, 1920, 1080, 0);
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  const pt::sdl::FontConfig fc = pt::sdl::FontConfig::FromEnvironment();
  TTF_Font* font = TTF_OpenFontIndex(fc.ui.path.c_str(), 36, static_cast<long>(fc.ui.index));
  if (!ren || !font) throw std::runtime_error(std::string("plain frame set-up: ") + SDL_GetError());
  std::vector<SDL_Texture*> labels;
  std::vector<SDL_Rect> at;
  const char* words[] = {"詩句拼圖", "Poem Tiles", "靜夜思", "00:42", "李白", "Player 1"};
  for (int i = 0; i < 40; ++i) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, words[i % 6], SDL_Color{40, 30, 20, 255});
    labels.push_back(SDL_CreateTextureFromSurface(ren, s));
    SDL_SetTextureBlendMode(labels.back(), SDL_BLENDMODE_BLEND);
    at.push_back({80 + (i % 5) * 360, 60 + (i / 5) * 120, s->w, s->h});
    SDL_FreeSurface(s);
  }
  std::vector<double> ms;
  for (int f = 0; f < frames; ++f) {
    const double t0 = ThreadMs();
    SDL_SetRenderDrawColor(ren, 243, 234, 211, 255);
    SDL_RenderClear(ren);
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(ren, 220, 200, 170, 255);
    for (int i = 0; i < 8; ++i) {
      const SDL_Rect r{40 + i * 230, 40 + (f % 20), 200, 980};
      SDL_RenderFillRect(ren, &r);
    }
    for (size_t i = 0; i < labels.size(); ++i) SDL_RenderCopy(ren, labels[i], nullptr, &at[i]);
    SDL_RenderPresent(ren);
    ms.push_back(ThreadMs() - t0);
  }
  for (SDL_Texture* t : labels) SDL_DestroyTexture(t);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  TTF_Quit();
  SDL_Quit();
  return ms;
}

struct Frame {
  std::string phase;
  double ms = 0;
};

class Run {
 public:
  explicit Run(pt::app::GameApp& app) : app_(app) {
    app_.automation()->SetAnswerSink([this](const std::string& json) {
      ++answers_;
      last_ = json;
    });
  }

  // Submits a command and runs frames until it is answered; its frames go under phase
  // unless the game's state names them.
  void Do(const std::string& phase, const std::string& command) {
    const int before = answers_;
    app_.automation()->Submit(command);
    for (int guard = 0; answers_ == before; ++guard) {
      if (guard > 60 * 300) throw std::runtime_error("no answer to: " + command);
      Tick(phase);
    }
    if (last_.find("\"ok\":true") == std::string::npos) throw std::runtime_error(command + " -> " + last_);
  }

  const std::vector<Frame>& frames() const { return frames_; }
  // Per phase, the frames that presented nothing: their number and the most CPU one took.
  const std::map<std::string, Figures>& undrawn() const { return undrawn_; }
  const std::vector<std::string>& order() const { return order_; }

 private:
  void Tick(const std::string& phase) {
    pt::Engine& eng = app_.engine();
    const bool game = eng.sceneName() == "Game" || eng.sceneName() == "GameMultiPlay";
    if (game && !autoplay_) {
      eng.CreateRoot("TimelineAutoplay")->AddComponent<pt::app::Autoplayer>();
      autoplay_ = true;
    }
    if (!game) autoplay_ = false;
    const std::string name = game && phase == kInGame ? GamePhase() : phase;
    const uint64_t presents = app_.presentCount();
    gNow += 1.0 / 60;
    PerfFor(name);
    const double t0 = ThreadMs();
    if (!app_.Tick()) throw std::runtime_error("the game ended");
    const double spent = ThreadMs() - t0;
    if (gRealTime) KeepPace();
    if (app_.presentCount() == presents) {  // nothing new to draw; what work it did is kept apart
      Figures& u = undrawn_[name];
      ++u.n;
      u.max = std::max(u.max, spent);
      return;
    }
    if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
    frames_.push_back({name, spent});
  }

  std::string GamePhase() const {
    const GameController* g = GameController::instate;
    const bool two = g && g->nowPlayer >= 2;
    const std::string who = two ? "two-player " : "one-player ";
    if (!g) return who + "game scene starting";
    switch (g->nowState) {
      case GameState::Loading:
      case GameState::Wait:
      case GameState::Intro:
        return who + (two ? "load and intro" : "load and wait panel");
      case GameState::Start:
      case GameState::Ready:
        if (g->couldObj && g->couldObj->element()->shown()) return who + "cover fading out at start";
        return who + "play (autoplay, Hard)";
      case GameState::End:
      case GameState::Result:
      case GameState::Share:
        return who + "result card appearing";
    }
    return who + "?";
  }

  pt::app::GameApp& app_;
  int answers_ = 0;
  std::string last_;
  bool autoplay_ = false;
  std::vector<Frame> frames_;
  std::vector<std::string> order_;
  std::map<std::string, Figures> undrawn_;
};

// The menu from the title screen (or from the theme list, after a game) into a game at Hard.
void MenuToGame(Run& r, bool two, int poem, bool fromTitle) {
  if (fromTitle) {
    r.Do("menu: title -> players", "tap StartBtn");
    r.Do("menu: title -> players", "wait 1");
  } else {
    r.Do("menu: themes -> players (back)", "tap BackBtn");
    r.Do("menu: themes -> players (back)", "until " + std::string(two ? "TwoPlayersBtn" : "OnePlayerBtn") + " shown 10");
    r.Do("menu: themes -> players (back)", "wait 1");
  }
  if (two) {
    r.Do("menu: players -> shared or own poem", "tap TwoPlayersBtn");
    r.Do("menu: players -> shared or own poem", "wait 1");
    r.Do("menu: -> theme list", "tap SharedPoemBtn");
  } else {
    r.Do("menu: -> theme list", "tap OnePlayerBtn");
  }
  r.Do("menu: -> theme list", "until Theme0 shown 10");
  r.Do("menu: -> theme list", "wait 1");
  r.Do("menu: theme list -> poem list (build + fade)", "tap Theme0");
  r.Do("menu: theme list -> poem list (build + fade)", "until Poem0 shown 10");
  r.Do("menu: theme list -> poem list (build + fade)", "wait 1");
  r.Do("menu: fade back poems -> themes", "tap BackBtn");
  r.Do("menu: fade back poems -> themes", "until Theme0 shown 10");
  r.Do("menu: fade back poems -> themes", "wait 1");
  r.Do("menu: pull-out menu opening", "tap MenuBtn");
  r.Do("menu: pull-out menu opening", "wait 1");
  r.Do("menu: pull-out menu closing", "tap MenuShade");
  r.Do("menu: pull-out menu closing", "wait 1");
  r.Do("menu: theme list -> poem list (build + fade)", "tap Theme0");
  r.Do("menu: theme list -> poem list (build + fade)", "until Poem0 shown 10");
  r.Do("menu: theme list -> poem list (build + fade)", "wait 1");
  r.Do("menu: poem list -> level", "tap Poem" + std::to_string(poem));
  r.Do("menu: poem list -> level", "until HardBtn shown 10");
  r.Do("menu: poem list -> level", "wait 1");
  r.Do("menu: level -> game", "tap HardBtn");
  r.Do(kInGame, "until ResultPanel shown 300");
  r.Do(kInGame, "wait 3");
  r.Do("result -> menu", "tap ResultPanel/Tomenu");
  r.Do("result -> menu", "until Theme0 shown 20");
  r.Do("result -> menu", "wait 1.5");
}

void Print(const char* name, const Figures& f, const Figures& plain, bool target) {
  const double rm = plain.median > 0 ? f.median / plain.median : 0;
  const double rp = plain.p99 > 0 ? f.p99 / plain.p99 : 0;
  std::printf("%-46s %5zu %8.2f %8.2f %8.2f %7.2fx %7.2fx %s\n", name, f.n, f.median, f.p99, f.max, rm, rp,
              !target ? "" : rm <= 2.5 && rp <= 4 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  std::string players = "12", csv;
  int poem = 0, plainFrames = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--players") players = argv[i + 1];
    else if (a == "--poem") poem = std::atoi(argv[i + 1]);
    else if (a == "--plain-frames") plainFrames = std::atoi(argv[i + 1]);
    else if (a == "--frames-csv") csv = argv[i + 1];
    else if (a == "--real-time") gRealTime = std::atoi(argv[i + 1]) != 0;
    else if (a == "--perf-ctl") gPerfCtl = std::fopen(argv[i + 1], "w");
    else if (a == "--perf-phase") gPerfPhase = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--players 1|2|12] [--poem N] [--plain-frames N] [--frames-csv PATH] [--real-time 1] [--perf-ctl FIFO --perf-phase TEXT]\n", argv[0]);
      return 2;
    }
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // No leaderboard: nothing listens on the discard port, and no server is started.
  setenv("POEM_TILES_LOCAL_SERVER", "", 1);
  setenv("POEM_TILES_SERVICE_URL", "http://127.0.0.1:9", 1);
  char prefs[] = "/tmp/pt-timeline-XXXXXX";
  if (!mkdtemp(prefs)) return 1;
  setenv("POEM_TILES_PREFS_DIR", prefs, 1);
  // The driver reads its commands from standard input: a pipe kept open, written by nobody
  // (commands come by Submit), so the input never ends.
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 1;

  try {
    std::vector<double> plain = PlainFrames(plainFrames);
    std::vector<Frame> frames;
    std::vector<std::string> order;
    std::map<std::string, Figures> undrawn;
    {
      pt::app::Options o;
      o.width = 1920, o.height = 1080;
      o.automation = true;
      o.seed = 1;
      o.assets = PT_ASSETS_DIR;  // the source tree's, wherever this program lies
      pt::app::GameApp app(o, [] { return gNow; });
      if (app.Start() != 0) return 1;
      Run r(app);
      r.Do("opening", "until StartBtn shown 20");
      r.Do("opening", "wait 1");
      bool fromTitle = true;
      for (char p : players) {
        MenuToGame(r, p == '2', poem, fromTitle);
        fromTitle = false;
      }
      frames = r.frames();
      order = r.order();
      undrawn = r.undrawn();
    }
    std::vector<double> after = PlainFrames(plainFrames);
    plain.insert(plain.end(), after.begin(), after.end());
    const Figures pf = Summarise(plain);

    if (!csv.empty())
      if (std::FILE* f = std::fopen(csv.c_str(), "w")) {
        std::fprintf(f, "phase,ms\n");
        for (const Frame& fr : frames) std::fprintf(f, "\"%s\",%.4f\n", fr.phase.c_str(), fr.ms);
        std::fclose(f);
      }
    std::printf("Per drawn frame, main-thread CPU ms, 1920x1080, SDL software renderer, dummy video driver\n");
    std::printf("ratio: the phase's median to the plain frame's median, and its p99 to the plain p99\n");
    std::printf("target: median ratio at most 2.5x and p99 ratio at most 4x\n\n");
    std::printf("%-46s %5s %8s %8s %8s %8s %8s\n", "phase", "n", "median", "p99", "max", "med x", "p99 x");
    Print("plain SDL frame (fills + 40 cached labels)", pf, pf, false);
    const char* targets[] = {"result card appearing", "load and wait panel", "load and intro", "cover fading out",
                             "play (autoplay", "menu: fade back", "menu: pull-out menu opening",
                             "menu: theme list -> poem list"};
    for (const std::string& name : order) {
      std::vector<double> ms;
      for (const Frame& fr : frames)
        if (fr.phase == name) ms.push_back(fr.ms);
      bool target = false;
      for (const char* t : targets) target = target || name.find(t) != std::string::npos;
      Print(name.c_str(), Summarise(ms), pf, target);
    }
    // Work done between the drawn frames (layers drawn ahead for the fades to come, text
    // released): not seen on screen, but a frame that took long here would be a late one.
    std::printf("\nframes that presented nothing: their number and the most CPU ms one took\n");
    for (const std::string& name : order)
      if (auto u = undrawn.find(name); u != undrawn.end())
        std::printf("%-46s %5zu %8.2f\n", name.c_str(), u->second.n, u->second.max);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pt_bench_timeline: %s\n", e.what());
    return 1;
  }
  return 0;
}
