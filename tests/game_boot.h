#pragma once
// Starts a game scene in a headless app as the menu would: the first scene, the choices
// written into the application controller, then the scene asked for. The game
// controller's first frame (and so the set-up's random draws) runs in the next Step.
// GameFixture is the one fixture of the tests that play a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controller.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "game/items.h"
#include "game/right_move.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"

namespace pt {

// A row of slots as its characters, "_" for an empty slot: "甲 _ 丙".
inline std::string Row(const std::vector<ItemSlotController*>& slots) {
  std::string out;
  for (ItemSlotController* s : slots) {
    if (!out.empty()) out += " ";
    itemController* t = s->Tile();
    out += t ? t->TxtObj->text : "_";
  }
  return out;
}

// Both players of the two-player game are Ready, and the count that follows has run to
// the start of the race (the boards are built then).
inline void BothReadyAndCounted(HeadlessApp& app, GameController& gc) {
  gc.OnStart2(nullptr);
  gc.OnStart2(nullptr);
  for (int guard = 0; guard < 600 && gc.nowState == GameState::Ready; ++guard) app.Step();
  ASSERT_EQ(gc.nowState, GameState::Start) << "the count did not end";
}

inline void BootGameScene(HeadlessApp& app, const GameChoice& g, Lng lng = Lng::Chs) {
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();  // the controller's first frame builds the library tables
  Controller* c = Controller::instate;
  c->ChooseGame(g);
  c->lng = lng;
  app.engine().LoadScene(g.scene);
}

// A game in a headless app: the theme library, the start into a game scene, the boards,
// and a player who knows the answer.
class GameFixture : public ::testing::Test {
 protected:
  // Theme 0 holds poems, every other theme others.
  void Themes(const std::vector<std::string>& poems, const std::vector<std::string>& others) {
    fixtures::AddThemes(app.resources, poems, others);
  }

  // The first scene, then the game scene with these choices, and the frame that starts it;
  // the game controller's set-up (and so its random draws) runs in the next Step.
  void Boot(const std::string& scene, int poem, int level, Lng lng = Lng::Chs, bool multiTheme = false,
            int poem2 = 0) {
    BootGameScene(app, {scene, 0, poem, level, multiTheme, poem2}, lng);
    app.Step();
    ASSERT_EQ(app.engine().sceneName(), scene);
    ASSERT_NE(GameController::instate, nullptr);
  }

  GameController& gc() { return *GameController::instate; }
  PlayerBoard& board(int i) { return i == 0 ? gc().player1_ : gc().player2_; }
  PlayerBoard& b1() { return gc().player1_; }
  PlayerBoard& b2() { return gc().player2_; }

  // Set-up runs on the next frame; then the 3-second pause and the panels' fades.
  void ToWaiting() {
    app.Step();
    app.RunFor(3.0);
    app.RunFor(1.0);
  }

  Element* Named(const std::string& name) {
    for (auto& r : app.engine().roots())
      if (Element* e = r->Find(name)) return e;
    return nullptr;
  }

  // Both Ready buttons of the two-player introduction, and play under way. Board 1: walk
  // 3, pattern "2,1,3"; board 2: walk 0, pattern "3,2,1".
  void PressBothReady() {
    app.random.Push({3, 1, 0, 0});
    Button* first = nullptr;
    Button* second = nullptr;
    for (auto& ch : gc().IntroObj->children())
      if (ch->name() == "ReadyBtn") (first ? second : first) = ch->GetComponent<Button>();
    app.Tap(first->element());
    app.Tap(second->element());
    app.RunFor(kCountSeconds + 1.0);
  }

  // Drags the right tile onto each wrong answer slot until the part is done.
  void SolvePart(PlayerBoard& b) {
    const int part = b.nowPoemPart;
    for (int guard = 0; guard < 20 && b.nowPoemPart == part && !b.isComplete; ++guard) {
      const RightMove m = NextRightMove(b);
      ASSERT_TRUE(m) << "no tile for the part";
      app.Drag(m.tile->element(), m.to->element());
      app.RunFor(0.3);
    }
    ASSERT_NE(b.nowPoemPart, part) << "the part was not solved";
  }

  HeadlessApp app;
};

}  // namespace pt
