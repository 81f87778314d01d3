// What a player sees and hears around the moves, in the real game scenes under the
// headless engine: the back key, a tap on empty space, the cue of a solved line and the
// poem kept on screen as it grows, and the look of a dragged tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/audio_controller.h"
#include "core/controller.h"
#include "game/game_controller.h"
#include "game/items.h"
#include "menu/menu_controller.h"
#include "poems/poem_text.h"
#include "game_boot.h"
#include "platform/headless/headless.h"
#include "text/utf.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";

// ---------------------------------------------------------------- solved lines

struct SolvedCase {
  const char* name;
  const char16_t* text;
  int solved;
  bool paired;
  std::vector<std::u16string> lines;
};

void PrintTo(const SolvedCase& c, std::ostream* os) { *os << c.name; }

class SolvedText : public ::testing::TestWithParam<SolvedCase> {};

TEST_P(SolvedText, HoldsTheSolvedClausesWithTheirMarks) {
  const SolvedCase& c = GetParam();
  const std::vector<std::u16string> parts = PlayableParts(CutParts(c.text));
  EXPECT_EQ(SolvedLines(c.text, parts, c.solved, c.paired), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Poems, SolvedText,
    ::testing::Values(
        SolvedCase{"NothingSolvedYet", u"春眠不覺曉，處處聞啼鳥。", 0, false, {}},
        SolvedCase{"MarksComeBackThoughPartsDropThem", u"春眠不覺曉，處處聞啼鳥。夜來風雨聲，", 2, false,
                   {u"春眠不覺曉，", u"處處聞啼鳥。"}},
        SolvedCase{"PairedAnOddLastClauseStandsAlone", u"春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。", 3, true,
                   {u"春眠不覺曉，處處聞啼鳥。", u"夜來風雨聲，"}},
        SolvedCase{"WholePoemPaired", u"春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。", 4, true,
                   {u"春眠不覺曉，處處聞啼鳥。", u"夜來風雨聲，花落知多少。"}},
        SolvedCase{"ClosingQuoteGoesWithItsClause", u"甲曰：「乙丙丁，戊己庚。」辛壬癸。", 2, false,
                   {u"甲曰：「乙丙丁，", u"戊己庚。」"}},
        SolvedCase{"AsciiCommaEndsAPartButNoLine", u"甲乙,丙丁。戊己。", 2, false, {u"甲乙,丙丁。"}},
        SolvedCase{"MorePartsThanThePoemHasStopsAtItsEnd", u"甲乙。", 5, false, {u"甲乙。"}}),
    [](const auto& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------- the scenes

class LookTest : public GameFixture {
 protected:
  // The spring-dawn poem in every theme, on Easy, up to the waiting panel.
  void Boot(const std::string& scene, Lng lng = Lng::Chs) {
    Themes({kSpring}, {kSpring});
    GameFixture::Boot(scene, 0, kLevelEasy, lng);
    app.RunFor(4);  // set-up, its pause and the first fades
  }
  void Play() {
    if (gc().nowPlayer >= 2) {
      BothReadyAndCounted(app, gc());
    } else {
      gc().OnStart();
    }
    app.RunFor(1);
    app.engine().UpdateLayout();
  }
  // A point of the canvas given from its centre, as the scenes place things.
  static Vec2 At(float x, float y) { return {kDesignWidth / 2 + x, kDesignHeight / 2 + y}; }
};

// The back key on each screen of the one-player game.
struct BackCase {
  const char* name;
  bool play;      // press start first
  bool menuOpen;  // open the in-game menu first
  bool finish;    // solve the poem first
  bool share;     // then open the share panel
  GameState after;
  bool menuAfter;
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class BackKey : public LookTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, DoesWhatTheScreensOwnWayBackDoes) {
  const BackCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Boot("Game"));
  Controller::instate->isgame = true;  // as the menu's way into the game leaves it
  if (c.play) Play();
  if (c.menuOpen) app.Tap(gc().menuBtn);
  ASSERT_EQ(gc().isMenu, c.menuOpen);
  if (c.finish) {
    while (gc().nowState == GameState::Start) ASSERT_NO_FATAL_FAILURE(SolvePart(gc().player1_));
  }
  if (c.share) gc().OnShare();
  app.Step();
  const GameState before = gc().nowState;
  app.engine().KeyBack();
  app.Step();
  EXPECT_EQ(gc().nowState, c.after) << "from state " << static_cast<int>(before);
  EXPECT_EQ(gc().isMenu, c.menuAfter);
  EXPECT_EQ(gc().menuObj->shown(), c.menuAfter);
  if (c.after == GameState::Loading) {
    app.RunFor(3.1);
    ASSERT_EQ(app.engine().sceneName(), "Menu");
    // From the waiting card the menu opens at the level choice, from the result at the themes.
    app.Step();
    EXPECT_EQ(MenuController::instate->nowState, c.play ? MenuState::Theme : MenuState::Level);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BackKey,
    ::testing::Values(BackCase{"WaitingScreenLeadsBackToTheLevelChoice", false, false, false, false, GameState::Loading,
                               false},
                      BackCase{"DuringPlayItOpensTheMenu", true, false, false, false, GameState::Start, true},
                      BackCase{"WithTheMenuOpenItClosesIt", true, true, false, false, GameState::Start, false},
                      BackCase{"OnTheResultItLeavesForTheMenu", true, false, true, false, GameState::Loading, false},
                      BackCase{"OnTheNamePanelItCancelsIt", true, false, true, true, GameState::Result, false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(LookTest, BackKeyWhileTheMenuIsOpenStopsAndRestartsTheClockWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(Boot("Game"));
  Play();
  app.engine().KeyBack();
  app.Step();
  const float stopped = gc().gameTime;
  app.RunFor(2);
  EXPECT_EQ(gc().gameTime, stopped);
  app.engine().KeyBack();
  app.RunFor(1);
  EXPECT_GT(gc().gameTime, stopped);
}

TEST_F(LookTest, TapOnEmptySpaceDropsThatBoardsSelectionOnly) {
  ASSERT_NO_FATAL_FAILURE(Boot("GameMultiPlay"));
  Play();
  PlayerBoard& one = gc().player1_;
  PlayerBoard& two = gc().player2_;
  app.Tap(one.SelectList[0]->element());
  app.Tap(two.SelectList[0]->element(), 2);
  ASSERT_EQ(one.Slot1, one.SelectList[0]);
  ASSERT_EQ(two.Slot1, two.SelectList[0]);
  ASSERT_EQ(two.Slot1->frame->color, gc().selectedClr);

  app.TapAt(At(480, -440), 2);  // below board 2's tiles, on its hint
  EXPECT_EQ(two.Slot1, nullptr);
  EXPECT_EQ(two.SelectList[0]->frame->color, gc().ansObjnormalClr);
  EXPECT_EQ(one.Slot1, one.SelectList[0]) << "the other player's pick stays";

  // The next tap on a slot starts a new pair rather than completing the dropped one.
  app.Tap(two.SelectList[1]->element(), 2);
  EXPECT_EQ(two.Slot1, two.SelectList[1]);
  EXPECT_EQ(two.Slot2, nullptr);
}

TEST_F(LookTest, SolvedLineIsMarkedSoundedAndStaysOnScreenUntilThePoemIsWhole) {
  ASSERT_NO_FATAL_FAILURE(Boot("Game"));
  Play();
  PlayerBoard& b = gc().player1_;
  ASSERT_NE(b.SolvedTxt, nullptr);
  EXPECT_EQ(b.SolvedTxt->text, "");
  const int solvedClip = AudioController::instate->soundClip.at(kSolvedSound).id;
  const int tileClip = AudioController::instate->soundClip.at(kTileSound).id;
  ASSERT_NE(solvedClip, tileClip);

  ASSERT_NO_FATAL_FAILURE(SolvePart(b));
  EXPECT_EQ(b.SolvedTxt->text, "春眠不覺曉，");
  const std::vector<int>& played = app.audio.effects.played;
  EXPECT_NE(std::find(played.begin(), played.end(), solvedClip), played.end());
  EXPECT_EQ(std::count(played.begin(), played.end(), solvedClip), 1);
  // The mark shows only for a moment; the next row is already there to play.
  EXPECT_FALSE(b.CheckList.empty());
  app.RunFor(1);
  EXPECT_FALSE(b.SolvedMark->shown());

  while (gc().nowState == GameState::Start) ASSERT_NO_FATAL_FAILURE(SolvePart(b));
  EXPECT_EQ(b.SolvedTxt->text, "春眠不覺曉，\n處處聞啼鳥。\n夜來風雨聲，\n花落知多少。");
}

TEST_F(LookTest, FinishedBoardShowsItsWholePoem) {
  ASSERT_NO_FATAL_FAILURE(Boot("GameMultiPlay"));
  Play();
  PlayerBoard& b = gc().player2_;
  while (!b.isComplete) ASSERT_NO_FATAL_FAILURE(SolvePart(b));
  app.Step();
  EXPECT_TRUE(b.CompleteObj->shown());
  EXPECT_EQ(b.FinishedPoemTxt->text, "春眠不覺曉，處處聞啼鳥。\n夜來風雨聲，花落知多少。");
  EXPECT_EQ(b.SolvedTxt->text, b.FinishedPoemTxt->text) << "two lines fit the strip";
}

TEST_F(LookTest, DraggedTileIsSlotSizedAndLightsOnlyASlotThatWouldTakeIt) {
  ASSERT_NO_FATAL_FAILURE(Boot("Game"));
  Play();
  PlayerBoard& b = gc().player1_;
  itemController* tile = b.SelectList[0]->Tile();
  ASSERT_NE(tile, nullptr);
  const Vec2 rest = tile->element()->size;
  const Vec2 slotSize = b.SelectList[0]->element()->size;
  ASSERT_LT(rest.x, slotSize.x);
  ItemSlotController* open = nullptr;
  ItemSlotController* locked = nullptr;
  for (ItemSlotController* s : b.CheckList) (s->isLock ? locked : open) = s;
  ASSERT_TRUE(open && locked);

  Engine& e = app.engine();
  const Vec2 from = tile->element()->WorldRect().Center();
  auto moveTo = [&](Vec2 p, Vec2& last) {
    e.PointerMove(1, p, (p - last) * e.canvasScale());
    last = p;
    app.Step();
  };
  e.PointerDown(1, from);
  app.Step();
  Vec2 last = from;
  moveTo(from + Vec2{0, 40}, last);
  EXPECT_EQ(tile->element()->size, slotSize);
  ASSERT_NE(tile->shadow, nullptr);
  EXPECT_TRUE(tile->shadow->ActiveInHierarchy());

  moveTo(open->element()->WorldRect().Center(), last);
  EXPECT_TRUE(open->dropGlow->shown());
  moveTo(locked->element()->WorldRect().Center(), last);
  EXPECT_FALSE(open->dropGlow->shown());
  EXPECT_FALSE(locked->dropGlow->shown()) << "a locked slot takes no drop";

  e.PointerUp(1, last);
  app.Step();
  EXPECT_EQ(tile->element()->size, rest);
  EXPECT_FALSE(tile->shadow->ActiveInHierarchy());
  EXPECT_EQ(tile->element()->parent(), b.SelectList[0]->element()) << "back home";
}

// Contrast of two colours as relative luminances compare (1 to 21).
double Contrast(Color a, Color b) {
  auto channel = [](float c) { return c <= 0.03928f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  auto lum = [&](Color c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); };
  const double la = lum(a), lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(LookTest, SelectedAndWrongFramesStandOutFromTheSlotAndCarryASecondCue) {
  ASSERT_NO_FATAL_FAILURE(Boot("Game"));
  Play();
  PlayerBoard& b = gc().player1_;
  const Color bed = gc().ansObj->GetComponent<Image>()->color;
  EXPECT_GE(Contrast(gc().selectedClr, bed), 3.0);
  EXPECT_GE(Contrast(gc().wrongClr, bed), 3.0);
  EXPECT_GE(Contrast(gc().ansObjnormalClr, bed), 3.0);
  // Colour alone does not tell them apart: the selected frame is heavier, a wrong slot has its mark.
  ItemSlotController* s = b.SelectList[0];
  const float normal = s->frame->border;
  app.Tap(s->element());
  EXPECT_GT(s->frame->border, normal);
  gc().SetSlotLook(b.CheckList[0], GameController::SlotLook::Wrong);
  ASSERT_NE(b.CheckList[0]->wrongMark, nullptr);
  EXPECT_TRUE(b.CheckList[0]->wrongMark->shown());
}

}  // namespace
}  // namespace pt
