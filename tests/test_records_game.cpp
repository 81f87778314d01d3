// A finished game is kept on the device and measured against the best before it; the menu's
// rows show what the device has solved.
#include <gtest/gtest.h>

#include "core/controller.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "game_boot.h"
#include "menu/menu_controller.h"
#include "platform/headless/headless.h"

namespace pt {
namespace {

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
constexpr const char* kTower = "登鸛雀樓\u3000王之渙|白日依山盡，黃河入海流。欲窮千里目，更上一層樓。";

class RecordsInPlay : public ::testing::Test {
 protected:
  RecordsInPlay() { fixtures::AddThemes(app.resources, {kSpring, kTower}, {kSpring}); }

  // Plays poem of theme 0 at level to its result with this time and these wrong moves.
  void Finish(int poem, int level, float secs, int wrong, Lng lng) {
    BootGameScene(app, {"Game", 0, poem, level, false, 0}, lng);
    app.Step();
    app.Step();
    GameController& gc = *GameController::instate;
    gc.nowState = GameState::Start;
    gc.player1_.gameTime = secs;
    gc.player1_.Wrong = wrong;
    gc.OnEnd();
  }
  PlayerBoard& b1() { return GameController::instate->player1_; }

  HeadlessApp app;
};

TEST_F(RecordsInPlay, TheResultSaysNewBestOrTheBestSoFar) {
  struct Step {
    float secs;
    int wrong;
    Lng lng;
    const char* says;
  };
  // The poem has 4 parts: one wrong move is 75%.
  const Step steps[] = {
      {90.5f, 1, Lng::Eng, "New best"},
      {120, 1, Lng::Eng, "Best so far: 01 : 30 · 75%"},
      {200, 0, Lng::Chs, "新紀錄"},  // a higher correct rate beats a faster time
      {100, 0, Lng::Chs, "新紀錄"},
      {100, 0, Lng::Chs, "最佳紀錄：01 : 40 · 100%"},  // a tie is no new best
  };
  for (const Step& s : steps) {
    Finish(0, 1, s.secs, s.wrong, s.lng);
    ASSERT_NE(b1().BestTxt, nullptr);
    EXPECT_EQ(b1().BestTxt->text, s.says) << s.secs;
  }
  // Kept on the device, every game, in the order played.
  std::vector<std::string> problems;
  RecordBook stored = RecordBook::Read(app.store.texts[RecordBook::kStoreName], &problems);
  ASSERT_EQ(stored.games().size(), 5u);
  EXPECT_EQ(stored.games()[0].poem, "春曉");
  EXPECT_EQ(stored.games()[0].level, 1);
  EXPECT_EQ(stored.games()[0].time, 90);
  EXPECT_EQ(stored.games()[0].score, 75);
  EXPECT_FALSE(stored.games()[0].daily);
  EXPECT_TRUE(ParseCivilDate(stored.games()[0].date));
}

TEST_F(RecordsInPlay, AnotherLevelOrPoemHasItsOwnBest) {
  Finish(0, 0, 50, 0, Lng::Eng);
  Finish(0, 2, 80, 0, Lng::Eng);
  EXPECT_EQ(b1().BestTxt->text, "New best");
  Finish(1, 2, 90, 0, Lng::Eng);
  EXPECT_EQ(b1().BestTxt->text, "New best");
  const RecordBook& book = Controller::instate->records();
  EXPECT_EQ(PoemProgressText(book, "春曉", true), "✓ Easy Hard · best 00 : 50");
  EXPECT_EQ(PoemProgressText(book, "春曉", false), "✓ 簡單 困難 · 最佳 00 : 50");
  EXPECT_EQ(PoemProgressText(book, "登鸛雀樓", true), "✓ Hard · best 01 : 30");
  EXPECT_EQ(PoemProgressText(book, "靜夜思", true), "");
  EXPECT_EQ(ThemeProgressText(book, {"春曉", "登鸛雀樓", "靜夜思"}, true), "2 / 3 solved");
  EXPECT_EQ(ThemeProgressText(book, {"靜夜思"}, false), "已完成 0 / 1");
}

// The menu's theme and poem rows carry the device's progress.
TEST_F(RecordsInPlay, TheMenuRowsShowWhatIsSolved) {
  Finish(1, 1, 65, 0, Lng::Eng);
  Controller::instate->Tomenu();
  app.Step();
  app.RunFor(2.0);
  MenuController* m = MenuController::instate;
  ASSERT_NE(m, nullptr);
  m->lng = Lng::Eng;
  m->OnPlayer(1);
  std::vector<ThemeBtnController*> themes = m->themeParent->GetComponentsInChildren<ThemeBtnController>();
  ASSERT_FALSE(themes.empty());
  ASSERT_NE(themes[0]->progress, nullptr);
  EXPECT_EQ(themes[0]->progress->text, "1 / 2 solved");
  EXPECT_EQ(themes[1]->progress->text, "0 / 1 solved");
  m->OnTheme(0);
  app.RunFor(3.0);
  std::vector<PoemBtnController*> poems = m->poemParent->GetComponentsInChildren<PoemBtnController>();
  ASSERT_EQ(poems.size(), 2u);
  EXPECT_EQ(poems[0]->progress->text, "");
  EXPECT_EQ(poems[1]->progress->text, "✓ Normal · best 01 : 05");
}

// A start reads the book kept by an earlier run; one that does not read is set aside.
TEST_F(RecordsInPlay, AStartReadsTheBookOnTheDevice) {
  RecordBook earlier;
  GameRecord g;
  g.poem = "春曉";
  g.level = 2;
  g.time = 40;
  g.score = 100;
  g.date = "2026-12-20";
  earlier.Add(g);
  app.store.texts[RecordBook::kStoreName] = earlier.Write() + "torn\t";
  Finish(0, 2, 45, 0, Lng::Eng);
  EXPECT_EQ(b1().BestTxt->text, "Best so far: 00 : 40 · 100%");
  EXPECT_EQ(Controller::instate->records().games().size(), 2u);
  EXPECT_EQ(app.store.texts["records-corrupt-1"], earlier.Write() + "torn\t");
  EXPECT_TRUE(app.log.Contains("set aside as records-corrupt-1"));
}

}  // namespace
}  // namespace pt
