// The in-game menu: while it is open the clock stands still and the boards are out of sight,
// so a paused game cannot be studied for free.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/items.h"
#include "game_boot.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace pt {
namespace {

// Writes down the texts drawn; the canvas counts as covered by an opaque square fill over it all.
struct TextLog : Renderer {
  std::vector<std::string> texts;
  void FillRect(const Rect&, Color, float) override {}
  void FrameRect(const Rect&, Color, float, float) override {}
  void DrawPicture(const Picture&, const Rect&, Color) override {}
  void DrawText(const Label& l, const Rect&, float) override { texts.push_back(l.text); }
  void PushClip(const Rect&) override {}
  void PopClip() override {}
  bool CoversCanvas(const Rect& r) const override {
    return r.x <= 0 && r.y <= 0 && r.x + r.w >= kDesignWidth && r.y + r.h >= kDesignHeight;
  }
};

class PausedGame : public ::testing::TestWithParam<const char*> {
 protected:
  std::vector<std::string> DrawnTexts() {
    DrawList list;
    list.Collect(app.engine());
    TextLog log;
    list.Draw(log);
    return log.texts;
  }
  // Start, as one player or both players tap it, and the play screen's fade.
  void StartPlay(GameController& gc) {
    if (gc.nowPlayer >= 2) {
      BothReadyAndCounted(app, gc);
    } else {
      gc.OnStart();
    }
    app.RunFor(1.5);
  }
  HeadlessApp app{PT_ASSETS_DIR};
};

TEST_P(PausedGame, CoversTheBoardsWhileTheMenuIsOpen) {
  BootGameScene(app, {GetParam(), 0, 0, kLevelEasy});
  app.RunFor(3.5);
  GameController& gc = *GameController::instate;
  StartPlay(gc);
  ASSERT_EQ(gc.nowState, GameState::Start);
  // The tiles of the part in play are drawn, with their characters.
  std::string tile;
  for (ItemSlotController* slot : gc.player1_.SelectList)
    if (Label* l = slot->element()->GetComponentInChildren<Label>()) tile = l->text.empty() ? tile : l->text;
  ASSERT_FALSE(tile.empty());
  auto drawn = [&](const std::string& t) {
    const std::vector<std::string> texts = DrawnTexts();
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  ASSERT_TRUE(drawn(tile));
  gc.OnMenu();
  app.RunFor(0.5);
  const float clock = gc.gameTime;
  EXPECT_FALSE(drawn(tile));
  EXPECT_TRUE(drawn("暫停"));
  app.RunFor(1);
  EXPECT_EQ(gc.gameTime, clock);
  gc.OnMenu();
  app.Step();
  EXPECT_TRUE(drawn(tile));
}

// The window or page going out of sight pauses a game under way, and only that.
TEST_P(PausedGame, GoingOutOfSightOpensTheMenuOnlyDuringPlay) {
  BootGameScene(app, {GetParam(), 0, 0, kLevelEasy});
  app.RunFor(3.5);
  GameController& gc = *GameController::instate;
  const GameState waiting = gc.nowState;  // for Start, or the two players' introduction
  ASSERT_NE(waiting, GameState::Start);
  app.engine().OutOfSight();
  app.RunFor(0.5);
  EXPECT_FALSE(gc.isMenu) << "no game was under way";
  EXPECT_EQ(gc.nowState, waiting);
  StartPlay(gc);
  ASSERT_EQ(gc.nowState, GameState::Start);
  ASSERT_FALSE(gc.isMenu);
  // Twice: the second signal finds the game paused and must not close the menu as its button would.
  for (int away = 1; away <= 2; ++away) {
    SCOPED_TRACE(away);
    const float clock = gc.gameTime;
    app.engine().OutOfSight();
    app.RunFor(2);
    EXPECT_TRUE(gc.isMenu);
    EXPECT_EQ(gc.nowState, GameState::Start);
    EXPECT_EQ(gc.gameTime, clock) << "time out of sight was counted";
  }
  gc.OnMenu();
  const float resumed = gc.gameTime;
  app.RunFor(1);
  EXPECT_GT(gc.gameTime, resumed) << "the clock did not run again after the menu closed";
}

INSTANTIATE_TEST_SUITE_P(Scenes, PausedGame, ::testing::Values("Game", "GameMultiPlay"));

}  // namespace
}  // namespace pt
