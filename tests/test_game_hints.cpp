// Hints in play: the tile a hint places, the slot it flashes for the last move, the
// seconds it adds to its own board's time, the result and the upload that carry them.
#include <gtest/gtest.h>

#include "core/controller.h"
#include "core/result_text.h"
#include "core/settings.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "game/hints.h"
#include "game/items.h"
#include "game/right_move.h"
#include "game_boot.h"
#include "online/leaderboard.h"
#include "platform/headless/headless.h"
#include "poems/wire.h"

namespace pt {
namespace {

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
constexpr const char* kOnePart = "一句\u3000無名|甲乙丙丁戊。";
constexpr const char* kStems = "天干\u3000無名|甲乙丙丁戊，己庚辛壬癸。「子丑」寅卯辰。";

class HintTest : public GameFixture {
 protected:
  // One player on 甲乙丙丁戊。 at the easy level: 甲 and 丁 given, 丙 乙 戊 to place.
  void StartOnePart(Lng lng = Lng::Chs) {
    fixtures::AddThemes(app.resources, {kOnePart}, {kSpring});
    ASSERT_NO_FATAL_FAILURE(Boot("Game", 0, 0, lng));
    app.random.Push({0});
    app.random.Push({3, 1});
    ToWaiting();
    gc().OnStart();
    app.RunFor(1.0);
    ASSERT_EQ(Row(b1().CheckList), "甲 _ _ 丁 _");
    ASSERT_EQ(Row(b1().SelectList), "丙 乙 戊");
  }
  void TapHint() {
    Element* btn = Named("HintBtn");
    ASSERT_NE(btn, nullptr);
    app.Tap(btn);
  }
  fixtures::SettingsGuard settings;
};

TEST_F(HintTest, PlacesRightTilesThenFlashesTheLastSlotAndEachAddsToTheClock) {
  ASSERT_NO_FATAL_FAILURE(StartOnePart());
  const struct {
    const char* answer;
    const char* select;
    int hints;
  } steps[] = {{"甲 乙 _ 丁 _", "丙 _ 戊", 1}, {"甲 乙 丙 丁 _", "_ _ 戊", 2}};
  for (const auto& s : steps) {
    ASSERT_NO_FATAL_FAILURE(TapHint());
    app.Step();
    EXPECT_EQ(Row(b1().CheckList), s.answer);
    EXPECT_EQ(Row(b1().SelectList), s.select);
    EXPECT_EQ(b1().hintsUsed, s.hints);
    EXPECT_FLOAT_EQ(b1().hintPenalty, kHintPenaltySeconds * s.hints);
    EXPECT_EQ(gc().TimerTxt->text, ClockText(gc().gameTime + kHintPenaltySeconds * s.hints));
    EXPECT_TRUE(b1().HintPenaltyTxt->element()->shown());
    EXPECT_EQ(b1().HintPenaltyTxt->text, "+10 秒");
  }
  // One move is left: the hint shows its slot and leaves the move to the player.
  ItemSlotController* last = b1().CheckList[4];
  gc().OnHint(b1());
  EXPECT_EQ(Row(b1().CheckList), "甲 乙 丙 丁 _");
  EXPECT_EQ(b1().hintsUsed, 3);
  EXPECT_EQ(last->frame->color, gc().selectedClr);
  gc().OnHint(b1());  // a second press while it flashes is not counted
  EXPECT_EQ(b1().hintsUsed, 3);
  app.RunFor(1.5);
  EXPECT_EQ(last->frame->color, gc().ansObjnormalClr);
  EXPECT_FALSE(b1().hintFlash);
  EXPECT_FALSE(b1().isComplete);
  // The player makes the move; the finished time carries the three hints.
  app.Drag(b1().SelectList[2]->Tile()->element(), last->element());
  app.RunFor(0.5);
  ASSERT_EQ(gc().nowState, GameState::Result);
  EXPECT_NEAR(b1().gameTime, gc().gameTime + 3 * kHintPenaltySeconds, 0.1);
  EXPECT_EQ(b1().ResultTimeTxt->text, ResultTimeText(static_cast<int>(b1().gameTime)));
  EXPECT_EQ(b1().ResultHintsTxt->text, "提示 3 次（+30 秒）");
}

TEST_F(HintTest, RefusedWhilePausedAndOnceTheBoardIsDone) {
  ASSERT_NO_FATAL_FAILURE(StartOnePart());
  gc().OnMenu();
  gc().OnHint(b1());
  EXPECT_EQ(b1().hintsUsed, 0);
  EXPECT_EQ(Row(b1().CheckList), "甲 _ _ 丁 _");
  gc().OnMenu();
  ASSERT_NO_FATAL_FAILURE(SolvePart(b1()));
  app.Step();
  ASSERT_EQ(gc().nowState, GameState::Result);
  const float finished = b1().gameTime;
  gc().OnHint(b1());
  EXPECT_EQ(b1().hintsUsed, 0);
  EXPECT_FLOAT_EQ(b1().gameTime, finished);
  EXPECT_EQ(b1().ResultHintsTxt->text, "未用提示");
}

TEST_F(HintTest, UploadCarriesTheTimeWithThePenalty) {
  AppSettings::Current() = AppSettings{};
  AppSettings::Current().serviceUrl = "http://127.0.0.1:9";
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 1"));
  ASSERT_NO_FATAL_FAILURE(StartOnePart(Lng::Eng));
  gc().OnHint(b1());
  ASSERT_NO_FATAL_FAILURE(SolvePart(b1()));
  app.Step();
  ASSERT_EQ(gc().nowState, GameState::Result);
  EXPECT_EQ(b1().ResultHintsTxt->text, "1 hint (+10 s)");
  const int secs = static_cast<int>(b1().gameTime);
  EXPECT_GE(secs, static_cast<int>(kHintPenaltySeconds));
  ASSERT_TRUE(b1().Record);
  EXPECT_EQ(b1().Record->time, secs);
  gc().OnShare();
  app.RunFor(1);
  b1().nameInput->text = "甲一";
  gc().OnFinishShare();
  app.RunFor(2);
  std::vector<const FakeHttp::Sent*> uploads;
  for (auto& s : app.http.sent)
    if (s.url.ends_with(kRecordUploadPath)) uploads.push_back(&s);
  ASSERT_EQ(uploads.size(), 1u);
  bool timeSent = false;
  for (auto& [k, v] : uploads[0]->form)
    if (k == kFieldTime) {
      timeSent = true;
      EXPECT_EQ(v, std::to_string(secs));
    }
  EXPECT_TRUE(timeSent);
}

TEST(HintTexts, BothLanguagesAndTheCount) {
  EXPECT_EQ(HintPenaltyText(10, true), "+10 s");
  EXPECT_EQ(HintsUsedText(2, 20, true), "2 hints (+20 s)");
  EXPECT_EQ(HintsUsedText(0, 0, true), "No hints");
  EXPECT_EQ(HintPenaltyText(10, false), "+10 秒");
  EXPECT_EQ(HintsUsedText(1, 10, false), "提示 1 次（+10 秒）");
}

// Two players: each board's hints are its own, and the penalty can turn the winner.
class TwoBoardHints : public GameFixture {
 protected:
  void SetUp() override {
    fixtures::AddThemes(app.resources, {kStems, kSpring}, {kSpring});
    ASSERT_NO_FATAL_FAILURE(Boot("GameMultiPlay", 0, 0));
    app.random.Push({0, 0, 0, 0, 0, 0});
    ToWaiting();
    PressBothReady();
    for (auto& ch : gc().myCanvs[kPlayCanvas]->element()->children())
      if (ch->name() == "HintBtn") hintBtn.push_back(ch.get());
    ASSERT_EQ(hintBtn.size(), 2u);
  }
  std::vector<Element*> hintBtn;
};

TEST_F(TwoBoardHints, EachBoardCountsItsOwnAndCarriesItsOwnPenalty) {
  const std::string row1 = Row(b1().CheckList);
  const std::string row2 = Row(b2().CheckList);
  app.Tap(hintBtn[1]);
  app.Tap(hintBtn[1]);
  app.Step();
  EXPECT_EQ(b1().hintsUsed, 0);
  EXPECT_EQ(b2().hintsUsed, 2);
  EXPECT_EQ(Row(b1().CheckList), row1);
  EXPECT_NE(Row(b2().CheckList), row2);
  EXPECT_TRUE(b2().HintPenaltyTxt->element()->shown());
  EXPECT_FALSE(b1().HintPenaltyTxt->element()->shown());
  // The shared clock stays the game's time; each player's own time carries that player's
  // penalty from the moment it is added, and the penalty goes into that board's result.
  EXPECT_EQ(gc().TimerTxt->text, ClockText(gc().gameTime));
  EXPECT_EQ(b1().BoardTimeTxt->text, ClockText(gc().gameTime));
  EXPECT_EQ(b2().BoardTimeTxt->text, ClockText(gc().gameTime + 2 * kHintPenaltySeconds));
  // Board 2 finishes first, board 1 a few seconds later; board 2's hints make it the slower.
  while (!b2().isComplete) ASSERT_NO_FATAL_FAILURE(SolvePart(b2()));
  app.RunFor(3.0);
  while (!b1().isComplete) ASSERT_NO_FATAL_FAILURE(SolvePart(b1()));
  app.RunFor(0.5);
  ASSERT_EQ(gc().nowState, GameState::Result);
  EXPECT_LT(b2().gameTime - 2 * kHintPenaltySeconds, b1().gameTime);
  EXPECT_GT(b2().gameTime, b1().gameTime);
  EXPECT_EQ(gc().WinTxt->text, "玩家一 勝出!");
  EXPECT_EQ(b1().ResultHintsTxt->text, "未用提示");
  EXPECT_EQ(b2().ResultHintsTxt->text, "提示 2 次（+20 秒）");
  EXPECT_EQ(b2().ResultTimeTxt->text, ResultTimeText(static_cast<int>(b2().gameTime)));
  EXPECT_EQ(b2().BoardTimeTxt->text, ClockText(b2().gameTime));  // stopped at the board's own end
}

}  // namespace
}  // namespace pt
