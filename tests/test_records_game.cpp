// A finished game is kept on the device and measured against the best before it; the menu's
// rows show what the device has solved.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/controller.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "game_boot.h"
#include "menu/menu_controller.h"
#include "menu/my_records.h"
#include "platform/headless/headless.h"
#include "poems/poem_library.h"
#include "scenes/scenes.h"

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

class DailyInPlay : public RecordsInPlay {
 protected:
  Element* Find(const std::string& name) {
    for (auto& r : app.engine().roots())
      if (Element* e = r->Find(name)) return e;
    return nullptr;
  }
  void ToTitle(const CivilDate& today) {
    if (!Controller::instate) {
      RegisterScenes(app.engine());
      app.engine().LoadSceneNow(kFirstScene);
      app.Step();
    }
    Controller::instate->todayOverride = today;
    Controller::instate->lng = Lng::Eng;
    Controller::instate->isgame = false;  // the menu opens on the title screen, as at a start
    app.engine().LoadScene("Menu");
    app.Step();
    app.Step();
    ASSERT_NE(MenuController::instate, nullptr);
  }
  // From the title screen: "Today's poem", then the game played to its result.
  void PlayToday(const CivilDate& today, float secs) {
    ToTitle(today);
    Element* btn = Find("TodayBtn");
    ASSERT_NE(btn, nullptr);
    ASSERT_TRUE(btn->ActiveInHierarchy());
    app.Tap(btn);
    app.RunFor(1.0);
    ASSERT_EQ(app.engine().sceneName(), "Game");
    ASSERT_NE(GameController::instate, nullptr);
    app.Step();
    GameController& gc = *GameController::instate;
    gc.nowState = GameState::Start;
    gc.player1_.gameTime = secs;
    gc.OnEnd();
  }
};

TEST_F(DailyInPlay, TodaysPoemStartsTheDaysPoemAndLevelForOnePlayer) {
  const CivilDate day{2026, 12, 26};
  PlayToday(day, 70);
  LibraryTables tables;
  tables.poemName = Controller::instate->poemName;
  const std::vector<CataloguePoem> catalogue = DailyCatalogue(tables);
  const std::optional<DailyPick> pick = PickDaily(day, catalogue.size());
  ASSERT_TRUE(pick);
  const GameController& gc = *GameController::instate;
  EXPECT_EQ(gc.nowPlayer, 1);
  EXPECT_EQ(gc.nowLevel, pick->level);
  EXPECT_EQ(gc.player1_.poemName.value_or(""), catalogue[pick->index].title);
  const GameRecord& kept = Controller::instate->records().games().back();
  EXPECT_TRUE(kept.daily);
  EXPECT_EQ(kept.date, "2026-12-26");
  EXPECT_EQ(kept.poem, catalogue[pick->index].title);
  EXPECT_EQ(b1().StreakTxt->text, "Daily streak: 1 day");
}

TEST_F(DailyInPlay, TheStreakGrowsDayByDayAndShowsOnTheTitle) {
  PlayToday({2026, 12, 30}, 70);
  PlayToday({2026, 12, 31}, 70);
  PlayToday({2027, 1, 1}, 70);
  EXPECT_EQ(b1().StreakTxt->text, "Daily streak: 3 days");
  // An ordinary game is no daily poem and its result names no streak.
  Finish(0, 0, 30, 0, Lng::Eng);
  EXPECT_EQ(b1().StreakTxt->text, "");
  EXPECT_FALSE(Controller::instate->records().games().back().daily);
  ToTitle({2027, 1, 2});  // today still open: the streak stands
  ASSERT_NE(MenuController::instate->streakTxt, nullptr);
  EXPECT_EQ(MenuController::instate->streakTxt->text, "Daily streak: 3 days");
  ToTitle({2027, 1, 3});  // a day missed
  EXPECT_EQ(MenuController::instate->streakTxt->text, "");
  EXPECT_EQ(Controller::instate->Streak().longest, 3);
}

TEST_F(DailyInPlay, CopyResultHandsOverTheDailyResultWithoutAName) {
  PlayToday({2026, 12, 26}, 83);
  GameController& gc = *GameController::instate;
  ASSERT_NE(gc.CopyResultBtn, nullptr);
  EXPECT_TRUE(gc.CopyResultBtn->shown());
  b1().partsFirstTry = {true, false, true, true};
  b1().Name = "Wang";
  // The result card fades in; the tap comes before the set-up (ended early here) asks the
  // leaderboard, which would take the retry button away and move the centred row's buttons.
  app.RunFor(1.5);
  ASSERT_TRUE(gc.CopyResultBtn->ActiveInHierarchy());
  app.Tap(gc.CopyResultBtn);
  app.Step();
  ASSERT_EQ(app.sharer.shared.size(), 1u);
  const std::string title = Controller::instate->records().games().back().poem;
  EXPECT_EQ(app.sharer.shared[0], "Poem Tiles · Today's poem 2026-12-26\n" + title + "\n01 : 23 · 100% correct\n🟩🟥🟩🟩");
  EXPECT_EQ(app.sharer.shared[0].find("Wang"), std::string::npos);
  EXPECT_EQ(gc.CopyResultBtn->GetComponentInChildren<Label>()->text, "Copied");
  // An ordinary game offers no copy.
  Finish(0, 0, 30, 0, Lng::Eng);
  EXPECT_FALSE(GameController::instate->CopyResultBtn->shown());
}

TEST(DailyShareTextTest, MarksEachPartInBothLanguages) {
  EXPECT_EQ(DailyShareText("2026-12-25", "春曉", 90, 75, {true, true, false, true}, false),
            "詩句拼圖 · 今日一詩 2026-12-25\n春曉\n01 : 30 · 75% 正確\n🟩🟩🟥🟩");
  EXPECT_EQ(DailyShareText("2026-12-25", "春曉", 5, 100, {}, true),
            "Poem Tiles · Today's poem 2026-12-25\n春曉\n00 : 05 · 100% correct\n");
}

TEST_F(DailyInPlay, MyRecordsOpensFromThePullOutMenuAndBackClosesIt) {
  PlayToday({2026, 12, 26}, 70);
  ToTitle({2026, 12, 26});
  app.Tap(Find("MenuBtn"));
  app.RunFor(1.0);
  Element* btn = Find("MyRecordsBtn");
  ASSERT_NE(btn, nullptr);
  app.Tap(btn);
  app.Step();
  Element* panel = Find("MyRecordsPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->ActiveInHierarchy());
  EXPECT_FALSE(MenuController::instate->isMenu);
  const std::string text = Find("RecordsTxt")->GetComponent<Label>()->text;
  EXPECT_NE(text.find("Total play time: 1 min 10 s"), std::string::npos) << text;
  EXPECT_NE(text.find("Daily streak: 1 now, longest 1"), std::string::npos) << text;
  // Longer than the screen: the summary keeps its size in a list that scrolls, its box holds
  // every line, and the list's end brings the last of them into view.
  app.Step();
  Label* body = Find("RecordsTxt")->GetComponent<Label>();
  const auto lines = static_cast<float>(1 + std::count(text.begin(), text.end(), '\n'));
  EXPECT_GE(body->element()->EffectiveSize().y, lines * body->fontSize * 1.2f);
  auto* list = Find("RecordsList")->GetComponent<ScrollView>();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->maxOffset(), 0.0f);
  list->SetOffset(list->maxOffset());
  app.Step();
  const Rect view = list->element()->WorldRect(), box = body->element()->WorldRect();
  EXPECT_GE(box.y, view.y - 0.5f);
  EXPECT_LE(box.y, view.y + list->padding + 0.5f);
  // Opened again, it starts from the top.
  MenuController::instate->myRecords->Close();
  MenuController::instate->myRecords->Open();
  EXPECT_EQ(list->offset(), 0.0f);
  // Back closes it and leaves the title screen as it was.
  MenuController::instate->OnBackKey();
  app.Step();
  EXPECT_FALSE(panel->ActiveInHierarchy());
  EXPECT_EQ(MenuController::instate->nowState, MenuState::Wait);
}

}  // namespace
}  // namespace pt
