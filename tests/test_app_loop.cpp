// The frame loop of the real program (GameApp) under SDL's dummy drivers, on a clock the
// test moves: what the game clock counts on slow frames and in the background, and which
// frames are presented (only those that change what is on screen).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/automation.h"
#include "app/game_app.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "loopback_server.h"
#include "online/version_controller.h"
#include "platform/engine.h"
#include "platform/letterbox.h"

namespace pt::app {
namespace {

class GameAppLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    prefs_ = std::filesystem::temp_directory_path() /
             ("pt-app-loop-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    setenv("POEM_TILES_PREFS_DIR", prefs_.c_str(), 1);
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(prefs_);
  }

  // A game on Easy, started from the command line as the e2e runs start it; with no
  // scene, the program as a player starts it.
  GameApp& OpenGame(const char* scene = "Game") {
    Options o;
    o.assets = PT_ASSETS_DIR;  // the test program is not in the game's folder
    o.width = kWidth;
    o.height = kHeight;
    o.seed = 5;
    if (scene) {
      o.launch.scene = scene;
      o.launch.theme = 0;
      o.launch.poem = 0;
      o.launch.level = 0;
    }
    app_ = std::make_unique<GameApp>(o, [this] { return now_; });
    EXPECT_EQ(app_->Start(), 0);
    return *app_;
  }
  bool TickAfter(double seconds) {
    now_ += seconds;
    return app_->Tick();
  }
  // Frames of 1/60 s until the game waits for Start (or the time runs out).
  GameController* WaitForGame() {
    for (int i = 0; i < 60 * 30; ++i) {
      EXPECT_TRUE(TickAfter(1.0 / 60));
      if (GameController* g = GameController::instate; g && g->nowState == GameState::Wait) return g;
    }
    return nullptr;
  }
  static void Push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // Frames of 1/60 s until a run of frames presents nothing (fades over).
  void Settle() {
    for (int i = 0; i < 60 * 10; ++i) {
      const uint64_t before = app_->presentCount();
      for (int j = 0; j < 10; ++j) ASSERT_TRUE(TickAfter(1.0 / 60));
      if (app_->presentCount() == before) return;
    }
    FAIL() << "the screen never stopped changing";
  }
  // Presents over n frames of dt seconds each.
  uint64_t PresentsOver(int n, double dt) {
    const uint64_t before = app_->presentCount();
    for (int i = 0; i < n; ++i) EXPECT_TRUE(TickAfter(dt));
    return app_->presentCount() - before;
  }
  // The centre of the first shown element of that name, in window pixels.
  Vec2 Centre(const std::string& name) {
    for (auto& r : app_->engine().roots())
      if (Element* e = r->name() == name ? r.get() : r->Find(name); e && e->ActiveInHierarchy()) {
        const PixelRect px = Letterbox::Fit(kWidth, kHeight).ToWindow(e->WorldRect());
        return {px.x + px.w / 2, px.y + px.h / 2};
      }
    ADD_FAILURE() << "no shown " << name;
    return {};
  }
  static void Mouse(Uint32 type, Vec2 at, Vec2 from = {}) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.x = static_cast<int>(at.x);
      e.motion.y = static_cast<int>(at.y);
      e.motion.xrel = static_cast<int>(at.x - from.x);
      e.motion.yrel = static_cast<int>(at.y - from.y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(at.x);
      e.button.y = static_cast<int>(at.y);
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // Taps Start with the mouse and lets the play screen settle.
  GameController* StartPlaying() {
    GameController* g = WaitForGame();
    if (!g) return nullptr;
    Settle();
    const Vec2 start = Centre("StartBtn");
    Mouse(SDL_MOUSEBUTTONDOWN, start);
    EXPECT_TRUE(TickAfter(1.0 / 60));
    Mouse(SDL_MOUSEBUTTONUP, start);
    EXPECT_TRUE(TickAfter(1.0 / 60));
    Settle();
    return g->nowState == GameState::Start ? g : nullptr;
  }

  static constexpr int kWidth = 640, kHeight = 360;
  double now_ = 1000;
  std::filesystem::path prefs_;
  fixtures::SettingsGuard settings_;  // the program loads settings.ini when it starts
  std::unique_ptr<GameApp> app_;
};

TEST_F(GameAppLoop, ASlowFrameAddsItsWholeLengthToTheGameClockButAnimationStepsAreClamped) {
  OpenGame();
  GameController* g = WaitForGame();
  ASSERT_NE(g, nullptr) << "the game scene never waited for Start";
  g->OnStart();
  ASSERT_TRUE(TickAfter(1.0 / 60));
  for (const double stall : {0.5, 2.0, 0.25}) {
    SCOPED_TRACE(stall);
    const float before = g->gameTime;
    const double engineBefore = app_->engine().time();
    ASSERT_TRUE(TickAfter(stall));
    EXPECT_NEAR(g->gameTime - before, stall, 1e-3);
    EXPECT_FLOAT_EQ(app_->engine().deltaTime(), static_cast<float>(Engine::kMaxStepSeconds));
    EXPECT_NEAR(app_->engine().time() - engineBefore, Engine::kMaxStepSeconds, 1e-6);
  }
}

// The first screen's frames go without the network: the version check asked for on the
// first frame reaches the service only once the start-up is over (the first screen's
// three seconds, and a still frame), and its answer then shows the notice.
TEST_F(GameAppLoop, TheVersionCheckGoesOutOnceTheStartUpIsOver) {
  fixtures::LoopbackServer server([](const fixtures::LoopbackServer::Seen&) {
    return fixtures::LoopbackServer::Answer{200, "9.0,9.0,https://apps.example/ios,https://apps.example/android"};
  });
  setenv("POEM_TILES_SERVICE_URL", server.Url("").c_str(), 1);
  setenv("POEM_TILES_LOCAL_SERVER", "", 1);
  OpenGame(nullptr);
  unsetenv("POEM_TILES_SERVICE_URL");
  unsetenv("POEM_TILES_LOCAL_SERVER");
  ASSERT_NE(VersionController::instate, nullptr);
  while (app_->engine().time() < 2.9) ASSERT_TRUE(TickAfter(1.0 / 60));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a transfer to arrive
  ASSERT_TRUE(TickAfter(1.0 / 60));
  EXPECT_TRUE(server.seen().empty()) << "a request went out at " << app_->engine().time() << " s";
  // From here frames follow real time too, so the transfer has the time it takes.
  for (int i = 0; i < 1000 && !VersionController::instate->VersionPanel->shown(); ++i) {
    ASSERT_TRUE(TickAfter(1.0 / 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(VersionController::instate->VersionPanel->shown()) << "no notice after " << app_->engine().time() << " s";
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].path, "/App/Version.php");
}

TEST_F(GameAppLoop, TimeInTheBackgroundIsNotCounted) {
  OpenGame();
  GameController* g = WaitForGame();
  ASSERT_NE(g, nullptr);
  g->OnStart();
  ASSERT_TRUE(TickAfter(1.0 / 60));
  const float before = g->gameTime;
  const uint64_t frames = app_->engine().frameCount();
  Push(SDL_APP_WILLENTERBACKGROUND);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(TickAfter(30));
  EXPECT_EQ(g->gameTime, before);
  EXPECT_EQ(app_->engine().frameCount(), frames) << "frames ran in the background";
  Push(SDL_APP_DIDENTERFOREGROUND);
  ASSERT_TRUE(TickAfter(30));  // the return is seen at this frame: all 30 s were in the background
  EXPECT_TRUE(g->isMenu) << "the game came back from the background unpaused";
  g->OnMenu();
  ASSERT_TRUE(TickAfter(0.5));
  EXPECT_NEAR(g->gameTime - before, 0.5, 1e-3) << "only the half second in front counts";
}

// A minimised (desktop) or hidden (browser page) window pauses a game under way: the in-game
// menu opens and the clock stands still until the player closes it.
TEST_F(GameAppLoop, AMinimisedOrHiddenWindowPausesTheGame) {
  for (const Uint8 away : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
    SCOPED_TRACE(static_cast<int>(away));
    OpenGame();
    GameController* g = StartPlaying();
    ASSERT_NE(g, nullptr) << "the game did not start";
    ASSERT_FALSE(g->isMenu);
    const float before = g->gameTime;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = away;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ASSERT_TRUE(TickAfter(6));  // the page is seen hidden only when frames run again
    const float clock = g->gameTime;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(TickAfter(1.0 / 60));
    EXPECT_TRUE(g->isMenu);
    EXPECT_EQ(g->nowState, GameState::Start);
    EXPECT_LT(clock - before, 0.1f) << "the 6 s away were counted";
    EXPECT_EQ(g->gameTime, clock);
    app_.reset();
  }
}

TEST_F(GameAppLoop, AnIdleFrameIsNotPresentedButEveryStepOfAFadeIs) {
  OpenGame();
  ASSERT_NE(WaitForGame(), nullptr);
  Settle();
  EXPECT_EQ(PresentsOver(60, 1.0 / 60), 0u) << "a second of frames with nothing changing was presented";
  EXPECT_EQ(PresentsOver(10, 0.1), 0u) << "idle frames a tenth of a second apart were presented";
  // Start fades the waiting panel out and the play screen in: every frame of that shows.
  const Vec2 start = Centre("StartBtn");
  Mouse(SDL_MOUSEBUTTONDOWN, start);
  ASSERT_TRUE(TickAfter(1.0 / 60));
  Mouse(SDL_MOUSEBUTTONUP, start);
  ASSERT_TRUE(TickAfter(1.0 / 60));
  EXPECT_EQ(PresentsOver(20, 1.0 / 60), 20u) << "frames of the fade were not presented";
  Settle();
  EXPECT_EQ(PresentsOver(30, 1.0 / 60), 0u);
}

TEST_F(GameAppLoop, EachMoveOfADragIsPresentedAndAHeldStillPointerIsNot) {
  OpenGame();
  ASSERT_NE(StartPlaying(), nullptr) << "the game did not start";
  const Vec2 tile = Centre("selectObj");  // the first selection slot, its tile on top
  Mouse(SDL_MOUSEBUTTONDOWN, tile);
  ASSERT_TRUE(TickAfter(1.0 / 60));
  Vec2 at = tile;
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    const Vec2 next = tile + Vec2{0, -12.f * static_cast<float>(step)};
    Mouse(SDL_MOUSEMOTION, next, at);
    at = next;
    EXPECT_EQ(PresentsOver(1, 1.0 / 60), 1u) << "a drag move was not presented";
  }
  EXPECT_EQ(PresentsOver(20, 1.0 / 60), 0u) << "a pointer held still was presented";
  Mouse(SDL_MOUSEBUTTONUP, at);
  EXPECT_GE(PresentsOver(1, 1.0 / 60), 1u) << "the tile's return was not presented";
}

TEST_F(GameAppLoop, TheTwoPlayerClockIsPresentedOnceASecond) {
  OpenGame("GameMultiPlay");
  GameController* g = nullptr;
  for (int i = 0; i < 60 * 30 && !g; ++i) {
    ASSERT_TRUE(TickAfter(1.0 / 60));
    if (GameController* c = GameController::instate; c && c->nowState == GameState::Intro) g = c;
  }
  ASSERT_NE(g, nullptr) << "the two-player game never showed its introduction";
  Settle();
  g->OnStart2(nullptr);  // both players ready, then the count
  g->OnStart2(nullptr);
  for (int i = 0; i < 60 * 10 && g->nowState == GameState::Ready; ++i) ASSERT_TRUE(TickAfter(1.0 / 60));
  Settle();
  ASSERT_EQ(g->nowState, GameState::Start);
  // Frames a tenth of a second apart for five seconds: the clock's text changes five times.
  const uint64_t presents = PresentsOver(50, 0.1);
  EXPECT_GE(presents, 5u);
  EXPECT_LE(presents, 6u);
}

}  // namespace
}  // namespace pt::app

namespace pt::app {
namespace {

TEST(AutomationText, IsCutIntoEventsBetweenCharactersAndLosesNothing) {
  const struct {
    const char* name;
    std::string text;
    size_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", "", 31, {}},
      {"short ascii", "Li Bai", 31, {"Li Bai"}},
      {"ascii over the limit", std::string(40, 'a'), 31, {std::string(31, 'a'), std::string(9, 'a')}},
      // Three bytes a character: ten fit in 31 bytes, the eleventh starts the next piece.
      {"chinese", "床前明月光疑是地上霜舉頭望明月", 31, {"床前明月光疑是地上霜", "舉頭望明月"}},
      {"mixed at the edge", std::string(29, 'x') + "詩句", 31, {std::string(29, 'x'), "詩句"}},
      {"four-byte character", "a😀b", 4, {"a", "😀", "b"}},
      {"not utf-8", "\x80\x80\x80\x80\x80", 4, {"\x80\x80\x80\x80", "\x80"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> pieces = TextEventPieces(c.text, c.max);
    EXPECT_EQ(pieces, c.pieces);
    std::string joined;
    for (const std::string& p : pieces) {
      EXPECT_LE(p.size(), c.max);
      joined += p;
    }
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace pt::app
