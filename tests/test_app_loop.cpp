// The frame loop of the real program (GameApp) under SDL's dummy drivers, on a clock the
// test moves: what the game clock counts on slow frames and in the background.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/game_app.h"
#include "game/game_controller.h"
#include "platform/engine.h"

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

  // A one-player game on Easy, started from the command line as the e2e runs start it.
  GameApp& OpenGame() {
    Options o;
    o.width = 640;
    o.height = 360;
    o.seed = 5;
    o.launch.scene = "Game";
    o.launch.theme = 0;
    o.launch.poem = 0;
    o.launch.level = 0;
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

  double now_ = 1000;
  std::filesystem::path prefs_;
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
  ASSERT_TRUE(TickAfter(0.5));
  EXPECT_NEAR(g->gameTime - before, 0.5, 1e-3) << "only the half second in front counts";
}

}  // namespace
}  // namespace pt::app
