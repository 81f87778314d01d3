// The game screens: puzzle set-up, tiles and slots, the flow of states and panels, the
// clock and the results, in the headless engine with scripted random draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/audio_controller.h"
#include "fixtures.h"
#include "core/controller.h"
#include "game_boot.h"
#include "game/game_controller.h"
#include "game/items.h"
#include "poems/poem_text.h"
#include "game/right_move.h"
#include "opening/language.h"
#include "platform/fade.h"
#include "platform/headless/headless.h"
#include "platform/render.h"
#include "text/utf.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
// Its first part is 甲乙丙丁戊， with the comma kept (the text holds a closing quote).
constexpr const char* kStems = "天干\u3000無名|甲乙丙丁戊，己庚辛壬癸。「子丑」寅卯辰。";
constexpr const char* kQuoted = "問答\u3000無名|甲曰：「乙丙丁，戊己庚。」辛壬癸。";
constexpr const char* kOnePart = "一句\u3000無名|甲乙丙丁戊。";
constexpr const char* kNoMark = "無句\u3000無名|春眠不覺曉";

// Theme 0 holds the given poems; the other themes one plain poem each.
void AddThemes(MemoryResources& res, const std::vector<std::string>& poems) { fixtures::AddThemes(res, poems, {kSpring}); }

class GameTest : public GameFixture {
 protected:
  void Themes(const std::vector<std::string>& poems) { AddThemes(app.resources, poems); }

  // The screen fading into the result is drawn as layers that only change their alpha: a
  // group whose contents changed between two frames (anything still moving or fading inside
  // it) would be drawn again and read back in each of them. Steps frames through the fade.
  void ExpectResultFadeKeepsEveryLayer() {
    ASSERT_EQ(gc().nowState, GameState::Result);
    DrawList list;
    std::vector<std::pair<Rect, uint64_t>> last;
    int fadingFrames = 0;
    for (int frame = 0; frame < 30; ++frame) {
      app.Step();
      app.engine().UpdateLayout();
      list.Collect(app.engine());
      std::vector<std::pair<Rect, uint64_t>> groups;
      for (const DrawItem& d : list.items())
        if (d.kind == DrawItem::Kind::Group) groups.emplace_back(d.rect, d.stamp);
      fadingFrames += groups.empty() ? 0 : 1;
      for (const auto& [rect, stamp] : groups)
        for (const auto& [was, wasStamp] : last)
          if (rect.x == was.x && rect.y == was.y && rect.w == was.w && rect.h == was.h) {
            EXPECT_EQ(stamp, wasStamp) << "frame " << frame << ": a layer's contents changed";
          }
      last = groups;
    }
    EXPECT_GT(fadingFrames, 2) << "no fade seen";
  }
};

// ---------------------------------------------------------------- puzzle set-up

struct PartCase {
  const char* name;
  int level;
  std::vector<int> setupDraws;  // one per part, for the decoy pool
  std::vector<int> playDraws;   // walk start (when tiles are given), pattern, decoys
  std::string answerRow;
  std::string selectionRow;
  std::vector<int> selectionTextNO;
  std::vector<std::pair<int, int>> playRanges;  // [min, max) of each draw of the build
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class PartBuild : public GameTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PartBuild, SpringDawnFirstPart) {
  const PartCase& pc = GetParam();
  Themes({kSpring});
  Boot("Game", 0, pc.level);
  // The set-up's draws, then the part's: the board is built as the card is shown, hidden
  // under it until Start.
  for (int d : pc.setupDraws) app.random.Push(d);
  for (int d : pc.playDraws) app.random.Push(d);
  const size_t before = app.random.draws.size() + pc.setupDraws.size();
  ToWaiting();
  ASSERT_EQ(gc().nowState, GameState::Wait);
  EXPECT_EQ(b1().RanChar, (std::vector<char16_t>{u'不', u'處', u'雨', u'落'}));
  EXPECT_EQ(b1().totalPoemPart, 4);
  EXPECT_EQ(b1().ProcessTxt->text, "1/4");
  EXPECT_EQ(app.random.scriptLeft(), 0u);
  std::vector<std::pair<int, int>> ranges;
  for (size_t i = before; i < app.random.draws.size(); ++i)
    ranges.emplace_back(app.random.draws[i].min, app.random.draws[i].max);
  EXPECT_EQ(ranges, pc.playRanges);

  const size_t built = app.random.draws.size();
  app.Tap(Named("StartBtn"));
  ASSERT_EQ(gc().nowState, GameState::Start);
  EXPECT_EQ(app.random.draws.size(), built) << "Start built the board again";

  EXPECT_EQ(Row(b1().CheckList), pc.answerRow);
  EXPECT_EQ(Row(b1().SelectList), pc.selectionRow);
  std::vector<int> textNO;
  for (ItemSlotController* s : b1().SelectList) {
    textNO.push_back(s->Tile()->textNO);
    EXPECT_FALSE(s->isLock);
    EXPECT_FALSE(s->Tile()->isLock);
  }
  EXPECT_EQ(textNO, pc.selectionTextNO);
  for (ItemSlotController* s : b1().CheckList) {
    // A slot is locked exactly when it holds a given tile, and that tile is locked too.
    EXPECT_EQ(s->isLock, s->Tile() != nullptr);
    if (s->Tile()) {
      EXPECT_TRUE(s->Tile()->isLock);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PartBuild,
    ::testing::Values(PartCase{"Easy", 0, {2, 0, 3, 1}, {3, 1}, "春 _ _ 覺 _", "不 眠 曉", {2, 1, 4}, {{0, 4}, {0, 4}}},
                      PartCase{"Hard",
                               2,
                               {2, 0, 3, 1},
                               {1, 0, 3},
                               "_ _ _ _ _",
                               "不 不 落 覺 眠 曉 春",
                               {5, 2, 6, 3, 1, 4, 0},
                               {{0, 4}, {0, 4}, {0, 4}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(GameTest, QuotedTextKeepsPunctuationInPartsAndLocksItInPlace) {
  Themes({kQuoted});
  Boot("Game", 0, 0);
  Element* preview = b1().PoemParent;
  const float yBefore = preview->localPosition().y;
  app.random.Push({0, 0, 0});  // decoy pool: 甲, 戊, 辛
  app.random.Push({5, 0});  // walk from 5 gives 丙 and 丁; pattern "3,2,1"
  ToWaiting();
  EXPECT_EQ(b1().poemData, (std::vector<std::u16string>{u"甲曰：「乙丙丁，", u"戊己庚。」", u"辛壬癸。", u""}));
  EXPECT_EQ(b1().totalPoemPart, 3);
  ASSERT_EQ(preview->childCount(), 2u);
  EXPECT_EQ(preview->child(0)->GetComponent<Label>()->text, "甲曰：「乙丙丁，戊己庚。」");
  EXPECT_EQ(preview->child(1)->GetComponent<Label>()->text, "辛壬癸。");
  EXPECT_FLOAT_EQ(preview->localPosition().y, -yBefore);
  EXPECT_EQ(b1().PoemNameTxt->text, "問答 <size=201>無名</size>");
  EXPECT_EQ(b1().ResultPoemTitleTxt->text, "〈問答〉<size=201>無名</size>");
  EXPECT_EQ(b1().ResultLevelTxt->text, "簡單");

  gc().OnStart();
  EXPECT_EQ(Row(b1().CheckList), "_ _ ： 「 _ 丙 丁 ，");
  EXPECT_EQ(Row(b1().SelectList), "乙 曰 甲");
  for (int c : {2, 3, 7}) {
    EXPECT_EQ(b1().CheckList[static_cast<size_t>(c)]->element()->name(), "comObj");
    EXPECT_TRUE(b1().CheckList[static_cast<size_t>(c)]->isLock);
  }
  EXPECT_EQ(b1().CheckList[0]->element()->name(), "ansObj");
}

struct CutCase {
  const char* name;
  const char* text;
  std::vector<std::u16string> parts;
  size_t previewLines;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PartCutting : public GameTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PartCutting, PartsAndPreview) {
  const CutCase& cc = GetParam();
  Themes({std::string("詩\u3000人|") + cc.text});
  Boot("Game", 0, 0);
  ToWaiting();
  EXPECT_EQ(b1().poemData, cc.parts);
  EXPECT_EQ(b1().totalPoemPart, static_cast<int>(cc.parts.size()) - 1);
  EXPECT_EQ(b1().PoemParent->childCount(), cc.previewLines);
  // At most one decoy per part, never punctuation.
  EXPECT_LE(b1().RanChar.size(), static_cast<size_t>(b1().totalPoemPart));
  for (char16_t c : b1().RanChar) EXPECT_FALSE(IsPunctuation(c));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PartCutting,
    ::testing::Values(
        // An ASCII comma cuts a part but not a preview line.
        CutCase{"AsciiComma", "甲乙,丙丁。戊己，庚辛。", {u"甲乙", u"丙丁", u"戊己", u"庚辛", u""}, 2},
        // Two marks in a row would give an empty part: it is not played.
        CutCase{"DoubleMark", "甲乙！？丙丁。", {u"甲乙", u"丙丁", u""}, 2},
        // A part of punctuation alone would be full and locked from the start.
        CutCase{"OnlyPunctuation", "「甲乙，」，丙丁。」", {u"「甲乙，」", u"丙丁。」", u""}, 2},
        // An odd number of clauses: the last one pairs with the empty piece.
        CutCase{"OddClauses", "甲乙，丙丁，戊己。", {u"甲乙", u"丙丁", u"戊己", u""}, 2}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(GameTest, EmptyDecoyPoolDrawsFromThePoemsOwnCharacters) {
  // Every sampled character is punctuation, so the pool stays empty.
  Themes({"引\u3000無名|「甲」。「乙」。"});
  Boot("Game", 0, 0);
  app.random.Push({0, 0});
  app.random.Push({0, 1, 0});  // pattern "3,2,1", then two decoys from 甲乙
  ToWaiting();
  ASSERT_TRUE(b1().RanChar.empty());
  gc().OnStart();
  EXPECT_EQ(Row(b1().CheckList), "「 _ 」 。");
  EXPECT_EQ(Row(b1().SelectList), "甲 乙 甲");
  EXPECT_EQ(b1().SelectList[2]->Tile()->textNO, 1);
  EXPECT_EQ(b1().SelectList[0]->Tile()->textNO, 5);
  EXPECT_EQ(app.random.draws.back().max, 2);
}

// ---------------------------------------------------------------- tiles and slots

TEST_F(GameTest, WorkedExampleByTapsAndDrags) {
  Themes({kStems});
  Boot("Game", 0, 0);
  app.random.Push({0, 0, 0});
  app.random.Push({3, 1});
  ToWaiting();
  app.Tap(Named("StartBtn"));
  app.RunFor(1.0);
  ASSERT_EQ(Row(b1().CheckList), "_ _ _ 丁 戊 ，");
  ASSERT_EQ(Row(b1().SelectList), "乙 甲 丙");
  ItemSlotController* const* ans = b1().CheckList.data();
  ItemSlotController* const* sel = b1().SelectList.data();
  const Color normal = gc().ansObjnormalClr;

  // 1. Tap 乙, then answer slot 0: a pair that moves 乙.
  app.Tap(sel[0]->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), sel[0]);
  EXPECT_EQ(sel[0]->frame->color, gc().selectedClr);
  EXPECT_GT(sel[0]->frame->border, sel[0]->frameBorder);
  app.Tap(ans[0]->element());
  EXPECT_EQ(Row(b1().CheckList), "乙 _ _ 丁 戊 ，");
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  EXPECT_EQ(gc().myPlayer1_Slot2(), nullptr);
  EXPECT_EQ(sel[0]->frame->color, normal);
  EXPECT_EQ(ans[0]->frame->color, normal);

  // 2. Drag 甲 onto slot 1: its home moves; the check finds slot 2 empty.
  itemController* jia = sel[1]->Tile();
  app.Drag(jia->element(), ans[1]->element());
  EXPECT_EQ(jia->parentPost, ans[1]->element());
  app.RunFor(0.3);
  EXPECT_FALSE(gc().isPlayer1Wrong());

  // 3. Drag 丙 onto slot 2: the full row is wrong in slots 0 and 1.
  app.Drag(sel[2]->Tile()->element(), ans[2]->element());
  app.RunFor(0.3);
  EXPECT_TRUE(gc().isPlayer1Wrong());
  EXPECT_EQ(ans[0]->frame->color, gc().wrongClr);
  EXPECT_EQ(ans[1]->frame->color, gc().wrongClr);
  EXPECT_TRUE(ans[0]->wrongMark->shown());
  EXPECT_EQ(ans[2]->frame->color, normal);
  EXPECT_FALSE(ans[2]->wrongMark->shown());
  EXPECT_EQ(b1().nowPoemPart, 0);

  // 4. Tap slots 0 and 1 to swap: the part is solved with one fault.
  app.Tap(ans[0]->element());
  app.Tap(ans[1]->element());
  EXPECT_EQ(b1().nowPoemPart, 1);
  EXPECT_EQ(b1().Wrong, 1);
  EXPECT_FALSE(gc().isPlayer1Wrong());
  EXPECT_EQ(b1().myAns, u"己庚辛壬癸。");
  EXPECT_EQ(b1().CheckList.size(), 6u);
  EXPECT_EQ(b1().ProcessTxt->text, "2/3");

  // The rest solved right at once: no more faults, 2 of 3 right.
  SolvePart(b1());
  SolvePart(b1());
  EXPECT_TRUE(b1().isComplete);
  app.Step();
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_EQ(b1().Wrong, 1);
  EXPECT_EQ(b1().CorrectTxt->text, "66%");
  EXPECT_EQ(b1().ProcessTxt->text, "3/3");
}

class DragTest : public GameTest {
 protected:
  void SetUp() override {
    Themes({kStems});
    Boot("Game", 0, 0);
    app.random.Push({0, 0, 0});
    app.random.Push({3, 1});
    ToWaiting();
    gc().OnStart();
    app.RunFor(1.0);
  }
};

TEST_F(DragTest, LiftedTileFollowsThePointerScaledAndComesHome) {
  app.engine().SetCanvasScale(2);  // two screen pixels per canvas unit
  ItemSlotController* home = b1().SelectList[0];
  itemController* tile = home->Tile();
  Element* e = tile->element();
  app.engine().UpdateLayout();
  const Vec2 start = e->WorldPivot();
  Engine& eng = app.engine();
  eng.PointerDown(1, start);
  app.Step();
  eng.PointerMove(1, start + Vec2{10, 0}, {20, 0});  // begins the drag with the whole move
  app.Step();
  EXPECT_EQ(e->parent(), Named("Paper")->parent());  // lifted onto the canvas
  EXPECT_FLOAT_EQ(tile->myFadeGroup->alpha, 0.6f);
  EXPECT_FALSE(tile->myFadeGroup->takesInput);
  EXPECT_NEAR(e->WorldPivot().x, start.x + 10, 1e-3);
  eng.PointerMove(1, start + Vec2{10, 30}, {0, 60});
  app.Step();
  EXPECT_NEAR(e->WorldPivot().y, start.y + 30, 1e-3);
  eng.PointerUp(1, {-900, -500});  // over no slot
  app.Step();
  EXPECT_EQ(e->parent(), home->element());
  EXPECT_NEAR(e->localPosition().x, 0, 1e-3);
  EXPECT_NEAR(e->localPosition().y, 0, 1e-3);
  EXPECT_FLOAT_EQ(tile->myFadeGroup->alpha, 1.0f);
  EXPECT_TRUE(tile->myFadeGroup->takesInput);
  EXPECT_TRUE(app.log.Contains("End1"));
}

TEST_F(DragTest, LockedSlotsAndTilesRefuseMoves) {
  ItemSlotController* given = b1().CheckList[3];  // 丁, given
  itemController* yi = b1().SelectList[0]->Tile();
  app.Drag(yi->element(), given->element());
  EXPECT_EQ(yi->parentPost, b1().SelectList[0]->element());
  EXPECT_EQ(yi->element()->parent(), b1().SelectList[0]->element());
  EXPECT_EQ(Row(b1().CheckList), "_ _ _ 丁 戊 ，");
  // A locked tile does not move, and a tap on it selects nothing.
  itemController* ding = given->Tile();
  app.Drag(ding->element(), b1().CheckList[0]->element());
  app.Tap(ding->element());
  EXPECT_EQ(ding->element()->parent(), given->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
}

TEST_F(DragTest, TapSelectionRules) {
  ItemSlotController* a0 = b1().CheckList[0];
  ItemSlotController* a1 = b1().CheckList[1];
  // A second tap on the selected slot deselects it.
  app.Tap(a0->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), a0);
  app.Tap(a0->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  EXPECT_EQ(a0->frame->color, gc().ansObjnormalClr);
  EXPECT_EQ(a0->frame->border, a0->frameBorder);
  // Two empty slots: nothing moves, no check runs, the selection is cleared.
  app.RunFor(1.0);
  const int plays = app.audio.effects.plays;
  app.Tap(a0->element());
  app.Tap(a1->element());
  EXPECT_EQ(app.audio.effects.plays, plays);
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  EXPECT_EQ(Row(b1().CheckList), "_ _ _ 丁 戊 ，");
}

// Pointer steps over named places: "a0".."a5" answer slots, "s0".."s2" selection
// slots, "off" over nothing; "frame" steps one frame.
struct PointerStep {
  enum Kind { Down, Move, Up, Frame } kind;
  int id = 0;
  const char* at = "";
};

struct TwoPointerCase {
  const char* name;
  std::vector<PointerStep> steps;
};
void PrintTo(const TwoPointerCase& c, std::ostream* os) { *os << c.name; }

class TwoPointers : public DragTest, public ::testing::WithParamInterface<TwoPointerCase> {
 protected:
  Vec2 Place(const std::string& at) {
    if (at == "off") return {-900, -500};
    const auto& row = at[0] == 'a' ? b1().CheckList : b1().SelectList;
    return row[static_cast<size_t>(at[1] - '0')]->element()->WorldRect().Center();
  }
};

TEST_P(TwoPointers, LeaveEverySlotWithAtMostOneTileAndEveryTileInOneSlot) {
  Engine& eng = app.engine();
  // 甲 into answer slot 0 first: the rows are 甲 _ _ 丁 戊 ， and 乙 _ 丙.
  app.Drag(b1().SelectList[1]->Tile()->element(), b1().CheckList[0]->element());
  app.RunFor(0.3);
  ASSERT_EQ(Row(b1().CheckList), "甲 _ _ 丁 戊 ，");
  std::map<int, Vec2> last;
  for (const PointerStep& st : GetParam().steps) {
    eng.UpdateLayout();
    switch (st.kind) {
      case PointerStep::Down:
        last[st.id] = Place(st.at);
        eng.PointerDown(st.id, last[st.id]);
        break;
      case PointerStep::Move: {
        const Vec2 to = Place(st.at);
        eng.PointerMove(st.id, to, (to - last[st.id]) * eng.canvasScale());
        last[st.id] = to;
        break;
      }
      case PointerStep::Up: eng.PointerUp(st.id, Place(st.at)); break;
      case PointerStep::Frame: app.Step(); break;
    }
  }
  app.RunFor(0.5);  // the drops' checks

  std::vector<ItemSlotController*> slots = b1().CheckList;
  slots.insert(slots.end(), b1().SelectList.begin(), b1().SelectList.end());
  for (ItemSlotController* s : slots) {
    std::vector<itemController*> held;
    for (auto& ch : s->element()->children())
      if (auto* t = ch->GetComponent<itemController>()) held.push_back(t);
    EXPECT_LE(held.size(), 1u) << s->element()->name() << " holds " << Row({s});
    // The tile checked is the tile drawn there.
    EXPECT_EQ(s->Tile(), held.empty() ? nullptr : held[0]) << s->element()->name();
  }
  std::map<std::u16string, int> homes;
  for (itemController* t : Named("Paper")->parent()->GetComponentsInChildren<itemController>()) {
    if (t->isLock) continue;
    auto* slot = t->element()->parent()->GetComponent<ItemSlotController>();
    ASSERT_NE(slot, nullptr) << "a loose tile outside every slot";
    EXPECT_EQ(t->element()->parent(), t->parentPost);
    EXPECT_NE(std::find(slots.begin(), slots.end(), slot), slots.end());
    ++homes[TileText(t)];
  }
  EXPECT_EQ(homes, (std::map<std::u16string, int>{{u"甲", 1}, {u"乙", 1}, {u"丙", 1}}));
}

constexpr PointerStep Down(int id, const char* at) { return {PointerStep::Down, id, at}; }
constexpr PointerStep Move(int id, const char* at) { return {PointerStep::Move, id, at}; }
constexpr PointerStep Up(int id, const char* at) { return {PointerStep::Up, id, at}; }
constexpr PointerStep kFrame{PointerStep::Frame, 0, ""};

INSTANTIATE_TEST_SUITE_P(
    HeldTile, TwoPointers,
    ::testing::Values(
        // Pointer 1 holds 甲 lifted; pointer 2 drops 乙 into 甲's slot; pointer 1 lets go.
        TwoPointerCase{"DropIntoTheSlotOfALiftedTile",
                       {Down(1, "a0"), kFrame, Move(1, "off"), kFrame, Down(2, "s0"), kFrame, Move(2, "a0"), kFrame,
                        Up(2, "a0"), kFrame, Up(1, "off"), kFrame}},
        // The same, with pointer 2 pairing 乙 and 甲's slot by taps.
        TwoPointerCase{"TapPairWithTheSlotOfALiftedTile",
                       {Down(1, "a0"), kFrame, Move(1, "off"), kFrame, Down(2, "s0"), kFrame, Up(2, "s0"), kFrame,
                        Down(2, "a0"), kFrame, Up(2, "a0"), kFrame, Up(1, "off"), kFrame}},
        // The drop and the letting go in one frame.
        TwoPointerCase{"DropAndLetGoInOneFrame",
                       {Down(1, "a0"), kFrame, Move(1, "off"), kFrame, Down(2, "s0"), kFrame, Move(2, "a0"), kFrame,
                        Up(2, "a0"), Up(1, "off"), kFrame}},
        // Two tiles dropped on one empty slot in one frame.
        TwoPointerCase{"TwoDropsOnOneSlotInOneFrame",
                       {Down(1, "s0"), kFrame, Down(2, "s2"), kFrame, Move(1, "a1"), Move(2, "a1"), kFrame, Up(1, "a1"),
                        Up(2, "a1"), kFrame}},
        // The lifted tile dropped on the slot the other tile came from.
        TwoPointerCase{"LiftedTileDroppedWhereTheOtherCameFrom",
                       {Down(1, "a0"), kFrame, Move(1, "off"), kFrame, Down(2, "s0"), kFrame, Move(2, "a0"), kFrame,
                        Up(2, "a0"), kFrame, Move(1, "s0"), kFrame, Up(1, "s0"), kFrame}}),
    [](const auto& c) { return std::string(c.param.name); });

class HardStems : public GameTest {
 protected:
  void SetUp() override {
    Themes({kStems});
    Boot("Game", 0, 2);
    app.random.Push({0, 0, 0});  // decoy pool 甲, 己
    app.random.Push({0, 1, 1});  // pattern "6,7,4,5,3,2,1", decoys 己 and 己
    ToWaiting();
    gc().OnStart();
    app.RunFor(1.0);
    ASSERT_EQ(Row(b1().SelectList), "己 己 戊 丙 丁 甲 乙");
  }
  // Drops 甲乙丙丁戊 into the row; the checks are still pending when this returns.
  void FillRight() {
    const int from[] = {5, 6, 3, 4, 2};
    for (int i = 0; i < 5; ++i)
      app.Drag(b1().SelectList[static_cast<size_t>(from[i])]->Tile()->element(), b1().CheckList[static_cast<size_t>(i)]->element());
  }
};

TEST_F(HardStems, DropOnAnOccupiedSelectionSlotChecksOnlyThatSlot) {
  ItemSlotController* const* ans = b1().CheckList.data();
  ItemSlotController* const* sel = b1().SelectList.data();
  // A full row, wrong only in slot 0 (a decoy).
  const int from[] = {0, 6, 3, 4, 2};
  for (int i = 0; i < 5; ++i) app.Drag(sel[from[i]]->Tile()->element(), ans[i]->element());
  app.RunFor(0.3);
  ASSERT_EQ(Row(b1().CheckList), "己 乙 丙 丁 戊 ，");
  ASSERT_TRUE(gc().isPlayer1Wrong());
  ASSERT_EQ(ans[0]->frame->color, gc().wrongClr);
  // The decoy dragged onto 甲's selection slot: 甲 fills slot 0 and the row is right,
  // but only the selection slot is examined.
  app.Drag(ans[0]->Tile()->element(), sel[5]->element());
  app.RunFor(0.3);
  EXPECT_EQ(Row(b1().CheckList), "甲 乙 丙 丁 戊 ，");
  EXPECT_EQ(sel[5]->Tile()->TxtObj->text, "己");
  EXPECT_EQ(b1().nowPoemPart, 0);
  EXPECT_EQ(ans[0]->frame->color, gc().wrongClr);
  // The next placement into the row compares it.
  app.engine().UpdateLayout();
  const Vec2 at = ans[2]->element()->WorldRect().Center();
  app.DragTo(at, at + Vec2{20, 0});  // lifted and put back into its own slot
  app.RunFor(0.3);
  EXPECT_EQ(b1().nowPoemPart, 1);
  EXPECT_EQ(b1().Wrong, 1);
}

TEST_F(HardStems, SelectionIsClearedWhenThePartIsReplaced) {
  FillRight();
  ItemSlotController* picked = b1().CheckList[0];
  app.Tap(picked->element());  // selected while the last drop's check is pending
  ASSERT_EQ(gc().myPlayer1_Slot1(), picked);
  app.RunFor(0.3);
  ASSERT_EQ(b1().nowPoemPart, 1);
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  // The next taps pair slots of the new rows only.
  app.Tap(b1().SelectList[0]->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), b1().SelectList[0]);
  app.Tap(b1().CheckList[0]->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  EXPECT_NE(b1().CheckList[0]->Tile(), nullptr);
}

TEST_F(HardStems, TileHeldByAPointerGoesWithItsRow) {
  FillRight();
  // Lift a decoy while the checks are pending; the part is solved under it.
  Engine& eng = app.engine();
  eng.UpdateLayout();
  Element* decoy = b1().SelectList[0]->Tile()->element();
  const Vec2 at = decoy->WorldRect().Center();
  eng.PointerDown(1, at);
  app.Step();
  eng.PointerMove(1, at + Vec2{0, 40}, {0, 40});
  app.Step();
  ASSERT_FALSE(decoy->parent()->GetComponent<ItemSlotController>());  // on the canvas
  app.RunFor(0.3);
  ASSERT_EQ(b1().nowPoemPart, 1);
  eng.PointerUp(1, at + Vec2{0, 40});
  app.Step();
  // Only the new part's tiles exist, all in their slots.
  Element* canvas = Named("Paper")->parent();
  size_t tiles = 0;
  for (itemController* t : canvas->GetComponentsInChildren<itemController>()) {
    ++tiles;
    EXPECT_NE(t->element()->parent()->GetComponent<ItemSlotController>(), nullptr);
  }
  size_t given = 0;
  for (ItemSlotController* s : b1().CheckList) given += s->Tile() ? 1 : 0;
  EXPECT_EQ(tiles, given + b1().SelectList.size());
}

TEST_F(GameTest, StateLeftAndReenteredDuringAFadeEndsShown) {
  Themes({kSpring});
  Boot("Game", 0, 0);
  ToWaiting();
  Panel* wait = gc().myCanvs[kWaitCanvas];
  ASSERT_EQ(wait->alpha, 1.0f);
  gc().OnStart();  // the waiting panel fades out ...
  app.RunFor(0.3);
  gc().OnWait();  // ... and, before it is gone, in again
  app.RunFor(1.5);
  EXPECT_TRUE(wait->element()->shown());
  EXPECT_EQ(wait->alpha, 1.0f);
  EXPECT_TRUE(gc().couldObj->element()->shown());
}

TEST_F(GameTest, MusicToggleSwitchesAndFollowsTheSetting) {
  Themes({kSpring});
  Boot("Game", 0, 0);
  ToWaiting();
  gc().OnStart();
  app.RunFor(1.0);
  app.Tap(gc().menuBtn);
  ASSERT_TRUE(gc().musicTog->isOn);
  app.Tap(gc().musicTog->element());
  EXPECT_FALSE(Controller::instate->isMusic);
  EXPECT_EQ(app.prefs.values["Music"], 0);
  EXPECT_FALSE(app.audio.music.IsPlaying());
  Controller::instate->SetMusic();  // switched elsewhere: the toggle follows
  app.Step();
  EXPECT_TRUE(gc().musicTog->isOn);
}

// ---------------------------------------------------------------- finished boards

TEST_F(GameTest, FinishedOnePlayerBoardKeepsItsTimeAndFaults) {
  Themes({kOnePart});
  Boot("Game", 0, 0);
  app.random.Push({0});
  app.random.Push({3, 1});  // gives 甲 and 丁 (b wraps past 3 to 0); pattern "2,1,3"
  ToWaiting();
  gc().OnStart();
  app.RunFor(1.0);
  ASSERT_EQ(Row(b1().CheckList), "甲 _ _ 丁 _");
  ASSERT_EQ(Row(b1().SelectList), "丙 乙 戊");
  ItemSlotController* const* ans = b1().CheckList.data();
  ItemSlotController* const* sel = b1().SelectList.data();
  // Put 丙 and 乙 the wrong way round, 戊 right; then swap inside the row.
  app.Drag(sel[0]->Tile()->element(), ans[1]->element());
  app.Drag(sel[1]->Tile()->element(), ans[2]->element());
  app.Drag(sel[2]->Tile()->element(), ans[4]->element());
  app.RunFor(0.3);
  ASSERT_TRUE(gc().isPlayer1Wrong());
  gc().OnSelect(ans[1]);
  gc().OnSelect(ans[2]);  // both checks of the pair see the finished row
  EXPECT_TRUE(b1().isComplete);
  EXPECT_EQ(b1().nowPoemPart, 1);  // not carried past the end by the second check
  const float finished = b1().gameTime;
  EXPECT_EQ(b1().Wrong, 1);
  // Further moves change nothing.
  gc().OnSelect(ans[1]);
  gc().OnSelect(ans[2]);
  gc().OnCheck(ans[4]);
  EXPECT_EQ(Row(b1().CheckList), "甲 乙 丙 丁 戊");
  EXPECT_EQ(gc().myPlayer1_Slot1(), nullptr);
  EXPECT_EQ(b1().nowPoemPart, 1);
  EXPECT_EQ(b1().Wrong, 1);
  app.Step();
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_FLOAT_EQ(b1().gameTime, finished);
  EXPECT_EQ(b1().CorrectTxt->text, "0%");
  EXPECT_EQ(b1().ProcessTxt->text, "1/1");
}

TEST_F(DragTest, ResultFadesInOverAPlayPanelDrawnOnceWithOneBoard) {
  // The last part solved just before the end: its solved mark is still fading.
  for (int i = 0; i < 3; ++i) SolvePart(b1());
  app.Step();
  ExpectResultFadeKeepsEveryLayer();
}

TEST_F(GameTest, PoemWithoutPartsEndsOnTheFirstFrameOfPlayWithFullMarks) {
  Themes({kNoMark});
  Boot("Game", 0, 0);
  ToWaiting();
  EXPECT_EQ(b1().totalPoemPart, 0);
  gc().OnStart();
  EXPECT_EQ(gc().nowState, GameState::Start);
  app.Step();
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_EQ(b1().CorrectTxt->text, "100%");
  EXPECT_EQ(b1().ResultTimeTxt->text, "00 : 00");
}

// ---------------------------------------------------------------- two boards

class TwoBoards : public GameTest {
 protected:
  void SetUp() override {
    Themes({kStems, kSpring});
    Boot("GameMultiPlay", 0, 0);
    app.random.Push({0, 0, 0, 0, 0, 0});  // both boards' decoy pools
    ToWaiting();
  }
  void PressReady() { PressBothReady(); }
};

TEST_F(TwoBoards, SamePoemIndependentRowsAndSelections) {
  ASSERT_EQ(gc().nowState, GameState::Intro);
  EXPECT_EQ(b2().poemData, b1().poemData);  // no second poem chosen: the same one
  PressReady();
  ASSERT_EQ(gc().nowState, GameState::Start);
  EXPECT_EQ(Row(b1().CheckList), "_ _ _ 丁 戊 ，");
  EXPECT_EQ(Row(b1().SelectList), "乙 甲 丙");
  EXPECT_EQ(Row(b2().CheckList), "甲 乙 _ _ _ ，");
  EXPECT_EQ(Row(b2().SelectList), "戊 丁 丙");
  // A slot of each board: no pair, each its board's own selection.
  app.Tap(b1().CheckList[0]->element());
  app.Tap(b2().CheckList[2]->element());
  EXPECT_EQ(gc().myPlayer1_Slot1(), b1().CheckList[0]);
  EXPECT_EQ(gc().myPlayer2_Slot1(), b2().CheckList[2]);
  EXPECT_EQ(gc().myPlayer1_Slot2(), nullptr);
  // A tile dragged onto the other board stays on its own.
  itemController* t = b1().SelectList[0]->Tile();
  app.Drag(t->element(), b2().CheckList[3]->element());
  EXPECT_EQ(t->parentPost, b1().SelectList[0]->element());
  EXPECT_EQ(b2().CheckList[3]->Tile(), nullptr);
}

TEST_F(TwoBoards, FinishedBoardIsCoveredAndFrozenWhileTheOtherPlays) {
  PressReady();
  app.RunFor(2.0);
  for (int i = 0; i < 3; ++i) SolvePart(b1());
  ASSERT_TRUE(b1().isComplete);
  const float finished = b1().gameTime;
  app.Step();
  EXPECT_TRUE(b1().CompleteObj->shown());
  EXPECT_FALSE(b2().CompleteObj->shown());
  EXPECT_EQ(gc().nowState, GameState::Start);
  // The mark takes the pointer over board 1 and not over board 2.
  app.engine().UpdateLayout();
  Element* hit = app.engine().HitTest(b1().CheckList[0]->element()->WorldRect().Center());
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == b1().CompleteObj || hit->IsDescendantOf(b1().CompleteObj));
  Element* hit2 = app.engine().HitTest(b2().CheckList[2]->element()->WorldRect().Center());
  EXPECT_TRUE(hit2 == b2().CheckList[2]->element() || hit2->IsDescendantOf(b2().CheckList[2]->element()));
  // Moves that reach board 1 anyway change nothing.
  gc().OnSelect(b1().CheckList[0]);
  gc().OnSelect(b1().CheckList[1]);
  gc().OnCheck(b1().CheckList[0]);
  app.RunFor(5.0);
  EXPECT_FLOAT_EQ(b1().gameTime, finished);
  EXPECT_EQ(b1().nowPoemPart, 3);
  EXPECT_EQ(b1().Wrong, 0);

  for (int i = 0; i < 3; ++i) SolvePart(b2());
  app.Step();
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_GT(b2().gameTime, b1().gameTime);
  EXPECT_EQ(gc().WinTxt->text, "玩家一 勝出!");
  EXPECT_EQ(b1().CorrectTxt->text, "100%");
  EXPECT_EQ(b2().CorrectTxt->text, "100%");
  EXPECT_FALSE(gc().ShareBtn->shown());  // no leaderboard: no board qualifies
}

TEST_F(TwoBoards, ResultFadesInOverAPlayPanelDrawnOnce) {
  PressReady();
  for (int i = 0; i < 3; ++i) SolvePart(b1());
  for (int i = 0; i < 3; ++i) SolvePart(b2());
  app.Step();
  ExpectResultFadeKeepsEveryLayer();
}

TEST_F(TwoBoards, FirstReadyPressDisablesOnlyThatButton) {
  Button* buttons[2] = {};
  int n = 0;
  for (auto& ch : gc().IntroObj->children())
    if (ch->name() == "ReadyBtn") buttons[n++] = ch->GetComponent<Button>();
  ASSERT_EQ(n, 2);
  app.Tap(buttons[1]->element());
  EXPECT_FALSE(buttons[1]->interactable);
  EXPECT_EQ(buttons[1]->element()->GetComponentInChildren<Label>()->text, "準備");
  EXPECT_TRUE(buttons[0]->interactable);
  EXPECT_NE(buttons[0]->element()->GetComponentInChildren<Label>()->text, "準備");
  EXPECT_EQ(gc().nowState, GameState::Intro);
  EXPECT_TRUE(b1().CheckList.empty());
  // A second press of the disabled button does nothing.
  app.Tap(buttons[1]->element());
  EXPECT_EQ(gc().nowState, GameState::Intro);
  // The introduction's Back stays while one player is ready; the look drawn ahead for the
  // fade that both presses start is without it, and the introduction keeps it meanwhile.
  Element* back = gc().IntroObj->Find("LevelBackBtn");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->shown());
  Panel* intro = gc().IntroObj->GetComponent<Panel>();
  ASSERT_TRUE(intro->lookAhead);
  intro->lookAhead(true);
  EXPECT_FALSE(back->shown());
  intro->lookAhead(false);
  EXPECT_TRUE(back->shown());
  app.random.Push({3, 1, 0, 0});
  gc().OnStart2(buttons[0]);
  EXPECT_EQ(gc().nowState, GameState::Ready);  // the count before the race
  EXPECT_FALSE(back->shown()) << "the introduction fades out with its Back over the clock coming in";
  EXPECT_TRUE(b1().CheckList.empty());
  for (int guard = 0; guard < 600 && gc().nowState == GameState::Ready; ++guard) app.Step();
  EXPECT_EQ(gc().nowState, GameState::Start);
  EXPECT_FALSE(b1().CheckList.empty());  // both boards built in the frame the count ends
  EXPECT_FALSE(b2().CheckList.empty());
}

// What may come in the way of the count between both Ready presses and the race.
enum class DuringCount { Nothing, MenuOpened, WindowHidden };
struct CountCase {
  const char* name;
  DuringCount what;
  double at;    // seconds into the count
  double away;  // seconds the game stands paused
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class TheCount : public TwoBoards, public ::testing::WithParamInterface<CountCase> {};

// The count shows 3, 2, 1 on both halves, takes three seconds of unpaused time, lets no
// board be played or hinted before it ends, and starts the clock from 0 when it does.
TEST_P(TheCount, RunsThreeUnpausedSecondsThenStartsTheClockFromZero) {
  const CountCase& c = GetParam();
  app.random.Push({3, 1, 0, 0});
  gc().OnStart2(nullptr);
  gc().OnStart2(nullptr);
  ASSERT_EQ(gc().nowState, GameState::Ready);
  const double started = app.engine().time();
  std::vector<std::string> shown;
  bool paused = false;
  for (int guard = 0; guard < 60 * 20 && gc().nowState == GameState::Ready; ++guard) {
    if (c.what != DuringCount::Nothing && !paused && app.engine().time() - started >= c.at) {
      paused = true;
      const float left = gc().countdown;
      if (c.what == DuringCount::MenuOpened)
        gc().OnMenu();
      else
        gc().OnOutOfSight();
      ASSERT_TRUE(gc().isMenu);
      app.RunFor(c.away);
      EXPECT_EQ(gc().nowState, GameState::Ready);
      EXPECT_FLOAT_EQ(gc().countdown, left) << "the count ran while the game was paused";
      gc().OnMenu();
    }
    app.Step();
    if (gc().nowState != GameState::Ready) break;
    for (PlayerBoard* b : {&b1(), &b2()}) {
      ASSERT_TRUE(b->CountObj->shown());
      EXPECT_TRUE(b->CheckList.empty() && b->SelectList.empty()) << "a board was built before the start";
      gc().OnHint(*b);
      EXPECT_EQ(b->hintsUsed, 0) << "a hint was taken before the start";
    }
    EXPECT_EQ(b1().CountTxt->text, b2().CountTxt->text);
    if (shown.empty() || shown.back() != b1().CountTxt->text) shown.push_back(b1().CountTxt->text);
    EXPECT_EQ(gc().gameTime, 0.0f);
  }
  ASSERT_EQ(gc().nowState, GameState::Start);
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
  const double counted = app.engine().time() - started - (paused ? c.away : 0);
  EXPECT_NEAR(counted, kCountSeconds, 2.5 * app.frameTime);
  // The clock starts at the start: it reads 0 in that frame and runs from the next.
  EXPECT_EQ(gc().gameTime, 0.0f);
  EXPECT_FALSE(b1().CheckList.empty());
  EXPECT_FALSE(b2().CheckList.empty());
  app.Step();
  EXPECT_EQ(gc().TimerTxt->text, "00:00");
  EXPECT_NEAR(gc().gameTime, app.frameTime, 1e-4);
  for (PlayerBoard* b : {&b1(), &b2()}) {
    EXPECT_FALSE(b->CountObj->shown());
    EXPECT_TRUE(b->GoTxt->element()->shown());
  }
  app.RunFor(1.0);
  EXPECT_FALSE(b1().GoTxt->element()->shown()) << "the start word stays over the board";
}

INSTANTIATE_TEST_SUITE_P(
    TwoPlayers, TheCount,
    ::testing::Values(CountCase{"Undisturbed", DuringCount::Nothing, 0, 0},
                      CountCase{"MenuOpenedOnTwo", DuringCount::MenuOpened, 1.2, 5},
                      CountCase{"WindowHiddenOnOne", DuringCount::WindowHidden, 2.5, 4}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(GameTest, ReadyLabelFollowsTheLanguage) {
  Themes({kStems});
  Boot("GameMultiPlay", 0, 0, Lng::Eng);
  ToWaiting();
  Element* ready = gc().IntroObj->Find("ReadyBtn");
  EXPECT_EQ(ready->GetComponentInChildren<Label>()->text, "Tap when ready");
  app.Tap(ready);
  EXPECT_EQ(ready->GetComponentInChildren<Label>()->text, "Ready");
  EXPECT_EQ(b1().ResultLevelTxt->text, "Simple");
}

// ---------------------------------------------------------------- states and panels

// Which of the game screen's panels and controls show in each state once its fades are
// over, on the one-player and the two-player screen (the introduction and the line
// between the boards are the two-player screen's alone).
struct StateRow {
  GameState state;
  bool wait, play, result, share, cover, intro, menuBtn, clock, line;
};

class StateTableAndPanels : public GameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StateTableAndPanels, EachStateShowsItsPanelsOnceTheFadesAreOver) {
  const StateRow rows[] = {
      // state           wait   play   result share  cover  intro  menu   clock  line
      {GameState::Wait, true, false, false, false, true, false, false, false, true},
      {GameState::Intro, false, false, false, false, false, true, false, false, true},
      {GameState::Ready, false, true, false, false, false, false, true, true, true},
      {GameState::Start, false, true, false, false, false, false, true, true, true},
      {GameState::End, false, true, false, false, false, false, true, true, true},
      {GameState::Result, false, false, true, false, false, false, false, false, false},
      {GameState::Share, false, false, false, true, false, false, false, false, false},
      {GameState::Loading, false, false, false, false, true, false, false, false, false},
      {GameState::Start, false, true, false, false, false, false, true, true, true},
  };
  Themes({kSpring});
  Boot(GetParam(), 0, 0);
  ToWaiting();
  const bool two = std::string(GetParam()) == "GameMultiPlay";
  auto shown = [](const Element* e) { return e->shown(); };
  auto panel = [&](const Panel* p) { return shown(p->element()) && p->alpha == 1.0f; };
  for (const StateRow& r : rows) {
    SCOPED_TRACE("GameState " + std::to_string(static_cast<int>(r.state)));
    gc().nowState = r.state;
    app.RunFor(1.5);
    EXPECT_EQ(panel(gc().myCanvs[kWaitCanvas]), r.wait);
    EXPECT_EQ(panel(gc().myCanvs[kPlayCanvas]), r.play);
    EXPECT_EQ(panel(gc().myCanvs[kResultCanvas]), r.result);
    EXPECT_EQ(panel(gc().myCanvs[kShareCanvas]), r.share);
    EXPECT_EQ(panel(gc().couldObj), r.cover);
    EXPECT_EQ(shown(gc().menuBtn), r.menuBtn);
    EXPECT_EQ(shown(gc().TimerObj), r.clock);
    if (two) {
      EXPECT_EQ(panel(gc().IntroObj->GetComponent<Panel>()), r.intro);
      EXPECT_EQ(shown(gc().MultiPlayLine), r.line);
    } else {
      EXPECT_EQ(gc().IntroObj, nullptr);
      EXPECT_EQ(gc().MultiPlayLine, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, StateTableAndPanels, ::testing::Values("Game", "GameMultiPlay"));

// The poem's lines on the waiting card (one player) and the introduction (two) stand where
// they stay from the first frame that draws them: the panel fades in, so a line that moved
// later would be seen jumping, and the fading layer would be drawn again for it.
struct PreviewCase {
  const char* scene;
  Vec2 canvas;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.scene << " " << c.canvas.x << "x" << c.canvas.y; }

class PreviewLinesPlace : public GameTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewLinesPlace, FirstDrawnWhereTheyStay) {
  Themes({kSpring});
  app.engine().SetCanvasSize(GetParam().canvas);
  Boot(GetParam().scene, 0, 0);
  const std::vector<std::string> lines = {"春眠不覺曉，處處聞啼鳥。", "夜來風雨聲，花落知多少。"};
  // The rectangles the preview's lines are drawn in, in drawing order (both boards' with two players).
  DrawList list;
  auto drawn = [&] {
    list.Collect(app.engine());
    std::vector<Rect> at;
    for (const DrawItem& d : list.items())
      if (d.kind == DrawItem::Kind::Text && std::find(lines.begin(), lines.end(), d.text) != lines.end())
        at.push_back(d.rect);
    return at;
  };
  std::vector<Rect> first;
  for (int frame = 0; frame < 400 && first.empty(); ++frame) {
    app.Step();
    first = drawn();
  }
  const size_t boards = std::string(GetParam().scene) == "GameMultiPlay" ? 2 : 1;
  ASSERT_EQ(first.size(), lines.size() * boards) << "the lines were never drawn";
  EXPECT_TRUE(std::any_of(list.items().begin(), list.items().end(),
                          [](const DrawItem& d) { return d.kind == DrawItem::Kind::Group; }))
      << "first drawn after the fade in";
  app.RunFor(1.5);
  ASSERT_TRUE(gc().nowState == GameState::Wait || gc().nowState == GameState::Intro);
  const std::vector<Rect> settled = drawn();
  ASSERT_EQ(settled.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(first[i].x, settled[i].x);
    EXPECT_EQ(first[i].y, settled[i].y);
    EXPECT_EQ(first[i].w, settled[i].w);
    EXPECT_EQ(first[i].h, settled[i].h);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PreviewLinesPlace,
                         ::testing::Values(PreviewCase{"Game", {1920, 1080}}, PreviewCase{"Game", {1080, 1920}},
                                           PreviewCase{"GameMultiPlay", {1920, 1080}},
                                           PreviewCase{"GameMultiPlay", {1080, 1920}}));

// From loading to the waiting panel, into play, the in-game menu and back to the menu
// scene, with the times each step takes.
TEST_F(GameTest, LoadingWaitPlayAndBackToTheMenuInTime) {
  Themes({kSpring});
  Boot("Game", 0, 0);
  Panel* wait = gc().myCanvs[kWaitCanvas];
  Panel* play = gc().myCanvs[kPlayCanvas];
  Panel* result = gc().myCanvs[kResultCanvas];
  Panel* share = gc().myCanvs[kShareCanvas];
  Panel* cover = gc().couldObj;
  // The scene starts as loading looks.
  EXPECT_TRUE(cover->element()->shown());
  for (Panel* p : {wait, play, result, share}) EXPECT_FALSE(p->element()->shown());
  app.Step();
  const double started = app.engine().time();  // the controller's first frame
  EXPECT_TRUE(gc().loadingObj->shown());
  app.RunFor(2.9);
  EXPECT_EQ(gc().nowState, GameState::Loading);
  for (Panel* p : {wait, play, result, share}) EXPECT_FALSE(p->element()->shown());
  while (gc().nowState == GameState::Loading && app.engine().time() < 4) app.Step();
  EXPECT_EQ(gc().nowState, GameState::Wait);
  EXPECT_NEAR(app.engine().time(), started + 3.0, 1e-3);
  app.Step();  // arranged in the next display pass; the fade's first step in the same frame
  EXPECT_TRUE(wait->element()->shown());
  EXPECT_NEAR(wait->alpha, app.frameTime * 1.2f, 1e-4);
  EXPECT_TRUE(IsFading(*wait));
  EXPECT_TRUE(cover->element()->shown());
  EXPECT_FALSE(gc().loadingObj->shown());
  EXPECT_FALSE(gc().menuBtn->shown());
  app.RunFor(1.0);
  EXPECT_EQ(wait->alpha, 1.0f);

  // OnWait in Wait changes no state, so the panel is not faded again.
  gc().OnWait();
  app.Step();
  EXPECT_FALSE(IsFading(*wait));

  gc().OnStart();
  app.Step();
  EXPECT_TRUE(play->element()->shown());
  EXPECT_TRUE(IsFading(*play));
  EXPECT_TRUE(IsFading(*cover));
  EXPECT_TRUE(gc().menuBtn->shown());
  app.RunFor(1.0);
  EXPECT_FALSE(cover->element()->shown());
  EXPECT_FALSE(wait->element()->shown());

  // The in-game menu stops the clock; closing it resumes from the same value.
  const float t0 = gc().gameTime;
  EXPECT_GT(t0, 0.9f);
  app.Tap(gc().menuBtn);
  EXPECT_TRUE(gc().isMenu);
  EXPECT_TRUE(gc().menuObj->shown());
  const float t1 = gc().gameTime;
  app.RunFor(2.0);
  EXPECT_EQ(gc().gameTime, t1);
  app.Tap(gc().menuObj->Find("Continue"));
  EXPECT_FALSE(gc().isMenu);
  app.RunFor(1.0);
  EXPECT_NEAR(gc().gameTime, t1 + 1.0f, 0.1f);

  // Back to the menu asks first while the game is under way; "keep playing" stays.
  app.Tap(gc().menuBtn);
  app.Tap(gc().menuObj->Find("Tomenu"));
  EXPECT_EQ(gc().nowState, GameState::Start);
  ASSERT_TRUE(gc().leaveAsk->shown());
  app.Tap(gc().leaveAsk->Find("StayBtn"));
  EXPECT_EQ(gc().nowState, GameState::Start);
  EXPECT_FALSE(gc().leaveAsk->shown());
  EXPECT_TRUE(gc().isMenu);
  app.Tap(gc().menuObj->Find("Tomenu"));
  // Leaving: cover in, play out, loading shown, the menu scene 3 s later.
  app.Tap(gc().leaveAsk->Find("LeaveBtn"));
  EXPECT_FALSE(gc().leaveAsk->shown());
  EXPECT_EQ(gc().nowState, GameState::Loading);
  EXPECT_FALSE(gc().isMenu);
  EXPECT_TRUE(gc().loadingObj->shown());
  EXPECT_TRUE(cover->element()->shown());
  EXPECT_TRUE(IsFading(*play));
  app.RunFor(2.8);
  EXPECT_EQ(app.engine().sceneName(), "Game");
  app.RunFor(0.3);
  EXPECT_EQ(app.engine().sceneName(), "Menu");
  EXPECT_EQ(GameController::instate, nullptr);
}

// The panels' alpha multiplied down to e: how opaque the renderer draws it.
float DrawnAlpha(const Element* e) {
  float a = 1;
  for (; e; e = e->parent())
    if (const Panel* p = e->GetComponent<Panel>()) a *= p->alpha;
  return a;
}

// Play again and Back to menu from the result: the cover fades in as the card fades out,
// and the loading indicator comes with the cover instead of standing at full strength over
// the card.
TEST_F(GameTest, LoadingIndicatorFadesInWithTheCoverOverTheResult) {
  Themes({"天干\u3000無名|甲乙丙，丁戊己。"});
  for (bool again : {true, false}) {
    SCOPED_TRACE(again ? "play again" : "back to menu");
    Boot("Game", 0, kLevelEasy);
    ToWaiting();
    gc().OnStart();
    app.RunFor(1.0);
    for (int guard = 0; guard < 10 && !b1().isComplete; ++guard) ASSERT_NO_FATAL_FAILURE(SolvePart(b1()));
    app.RunFor(3.0);
    ASSERT_EQ(gc().nowState, GameState::Result);
    Panel* cover = gc().couldObj;
    EXPECT_FALSE(cover->element()->shown());
    if (again)
      gc().OnPlayAgain();
    else
      gc().Tomenu();
    app.Step(3);
    ASSERT_TRUE(IsFading(*cover));
    ASSERT_TRUE(gc().loadingObj->shown());
    EXPECT_GT(cover->alpha, 0);
    EXPECT_LT(DrawnAlpha(gc().loadingObj), 1);
    EXPECT_FLOAT_EQ(DrawnAlpha(gc().loadingObj), cover->alpha);
    app.RunFor(1.0);
    EXPECT_EQ(DrawnAlpha(gc().loadingObj), 1);
    app.RunFor(3.0);  // into the next scene
  }
}

TEST_F(GameTest, IntroArrangesTheTwoPlayerScreen) {
  Themes({kSpring});
  Boot("GameMultiPlay", 0, 0);
  Panel* intro = gc().IntroObj->GetComponent<Panel>();
  EXPECT_FALSE(intro->element()->shown());
  EXPECT_FALSE(gc().MultiPlayLine->shown());
  ToWaiting();
  EXPECT_EQ(gc().nowState, GameState::Intro);
  EXPECT_TRUE(intro->element()->shown());
  EXPECT_EQ(intro->alpha, 1.0f);
  EXPECT_FALSE(gc().couldObj->element()->shown());
  EXPECT_TRUE(gc().MultiPlayLine->shown());
  EXPECT_FALSE(gc().TimerObj->shown());
  EXPECT_EQ(b2().ProcessTxt->text, "1/4");
}

// ---------------------------------------------------------------- clock and results

TEST_F(GameTest, TwoPlayerClockAndWinnerTexts) {
  Themes({kSpring});
  Boot("GameMultiPlay", 0, 0, Lng::Eng);
  ToWaiting();
  gc().nowState = GameState::Start;
  app.Step();
  EXPECT_TRUE(gc().TimerObj->shown());
  gc().gameTime = 599.9f - app.frameTime;
  app.Step();
  EXPECT_EQ(gc().TimerTxt->text, "09:59");
  // The exact finishing times decide; a tie goes to board 1.
  b1().gameTime = 615.4f;
  b2().gameTime = 615.2f;
  gc().OnEnd();
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_EQ(gc().WinTxt->text, "Player 2 Won!");
  EXPECT_FALSE(b1().WinnerMark->shown());
  EXPECT_TRUE(b2().WinnerMark->shown());
  EXPECT_EQ(b1().ResultTimeTxt->text, "10 : 15");
  EXPECT_EQ(b2().ShareTimeTxt->text, "10 : 15");
  EXPECT_EQ(gc().nowSharePlayer, 1);  // board 1 has no record
  b2().gameTime = 615.4f;
  gc().OnEnd();
  EXPECT_EQ(gc().WinTxt->text, "Player 1 Won!");
  EXPECT_TRUE(b1().WinnerMark->shown());
  EXPECT_FALSE(b2().WinnerMark->shown());
}

TEST_F(GameTest, LeaderboardPlace) {
  Themes({kSpring});
  Boot("Game", 0, 0);
  auto rec = [](int score, int time) {
    Record r;
    r.score = score;
    r.time = time;
    return r;
  };
  EXPECT_FALSE(gc().CheckPlayerRecord(0, rec(100, 1)));  // no leaderboard fetched
  b1().scoreRecordList.emplace();
  EXPECT_FALSE(gc().CheckPlayerRecord(0, rec(50, 1)));
  EXPECT_TRUE(gc().CheckPlayerRecord(0, rec(51, 999)));
  EXPECT_EQ(b1().shareReplaceId, -1);
  for (int i = 0; i < 9; ++i) b1().scoreRecordList->push_back(rec(100 - i, 10));
  b1().scoreRecordList->push_back(rec(80, 100));
  const struct {
    int score, time;
    bool qualifies;
    int place;
  } cases[] = {{80, 100, false, -1}, {80, 99, true, 9}, {81, 500, true, 9}, {95, 500, true, 6}};
  for (auto c : cases) {
    b1().shareReplaceId = -1;
    EXPECT_EQ(gc().CheckPlayerRecord(0, rec(c.score, c.time)), c.qualifies) << c.score << "/" << c.time;
    EXPECT_EQ(b1().shareReplaceId, c.place) << c.score << "/" << c.time;
  }
}

// ---------------------------------------------------------------- scene content

TEST(GameScenes, BothLanguagesLargeTilesAndBoardsEitherSideOfTheDivider) {
  for (Lng lng : {Lng::Chs, Lng::Eng}) {
    for (const std::string scene : {"Game", "GameMultiPlay"}) {
      SCOPED_TRACE(scene + (lng == Lng::Eng ? " English" : " Chinese"));
      HeadlessApp a;
      AddThemes(a.resources, {kSpring});
      RegisterScenes(a.engine());
      a.engine().LoadSceneNow(kFirstScene);
      a.Step();
      Controller::instate->lng = lng;
      Controller::instate->player = scene == "Game" ? 1 : 2;
      a.engine().LoadScene(scene);
      a.Step(2);
      GameController* g = GameController::instate;
      Language_TextController* words = Language_TextController::instate;
      ASSERT_TRUE(g && words);
      ASSERT_EQ(words->Chs.size(), words->textObjs.size());
      ASSERT_EQ(words->Eng.size(), words->textObjs.size());
      for (size_t i = 0; i < words->textObjs.size(); ++i)
        EXPECT_EQ(words->textObjs[i]->text, lng == Lng::Eng ? words->Eng[i] : words->Chs[i]);
      EXPECT_NE(Language_ImageController::instate, nullptr);
      EXPECT_GE(g->ItemObj->size.x, 96);
      EXPECT_GE(g->ItemObj->size.y, 96);
      EXPECT_EQ(g->ItemObj->GetComponentInChildren<Label>()->face, FontFace::Poem);
      a.RunFor(3.5);
      if (g->nowPlayer >= 2) {
        BothReadyAndCounted(a, *g);
      } else {
        g->OnStart();
      }
      a.Step();
      const float divider = g->MultiPlayLine ? g->MultiPlayLine->WorldRect().Center().x : kDesignWidth / 2;
      for (PlayerBoard* b : {&g->player1_, &g->player2_})
        for (auto* list : {&b->CheckList, &b->SelectList})
          for (ItemSlotController* s : *list) {
            const Rect r = s->element()->WorldRect();
            EXPECT_GE(r.x, 0);
            EXPECT_LE(r.x + r.w, kDesignWidth);
            if (g->nowPlayer >= 2) {
              EXPECT_TRUE(b == &g->player1_ ? r.x + r.w < divider : r.x > divider);
            }
          }
      if (g->nowPlayer >= 2) {
        EXPECT_FALSE(g->player2_.CheckList.empty());
      }
    }
  }
}


// ---------------------------------------------------------------- the in-game menu

enum class PausedMove { DragOntoASlot, TapTileThenSlot, DragHeldAsTheMenuOpens };

struct PausedCase {
  const char* name;
  const char* scene;
  int board;  // 0 or 1
  PausedMove move;
};
void PrintTo(const PausedCase& c, std::ostream* os) { *os << c.name; }

// While the in-game menu is open the clock stands still, so the boards below its shade
// must not take moves either; a press beside the card leaves the menu open.
class PausedBoards : public GameTest, public ::testing::WithParamInterface<PausedCase> {
 protected:
  void SetUp() override {
    const PausedCase& c = GetParam();
    Themes({kStems, kSpring});
    Boot(c.scene, 0, 0);
    if (std::string(c.scene) == "Game") {
      app.random.Push({0, 0, 0});
      app.random.Push({3, 1});
      ToWaiting();
      gc().OnStart();
    } else {
      app.random.Push({0, 0, 0, 0, 0, 0});
      ToWaiting();
      app.random.Push({3, 1, 0, 0});
      BothReadyAndCounted(app, gc());
    }
    app.RunFor(1.0);
    ASSERT_EQ(gc().nowState, GameState::Start);
  }
  PlayerBoard& b() { return GetParam().board == 0 ? b1() : b2(); }
  ItemSlotController* EmptyAnswer() {
    for (ItemSlotController* s : b().CheckList)
      if (!s->Tile()) return s;
    return nullptr;
  }
  // Plays the case's move of the first selection tile onto the first empty answer slot.
  void Play(PausedMove m, itemController* tile, ItemSlotController* to) {
    switch (m) {
      case PausedMove::DragOntoASlot:
        app.Drag(tile->element(), to->element());
        break;
      case PausedMove::TapTileThenSlot:
        app.Tap(b().SelectList[0]->element());
        app.Tap(to->element());
        break;
      case PausedMove::DragHeldAsTheMenuOpens: {
        app.engine().UpdateLayout();
        const Vec2 from = tile->element()->WorldRect().Center(), at = to->element()->WorldRect().Center();
        const Vec2 half = (at - from) * 0.5f;
        app.engine().PointerDown(1, from);
        app.Step();
        app.engine().PointerMove(1, from + half, half * app.engine().canvasScale());
        app.Step();
        if (!gc().isMenu) app.Tap(gc().menuBtn, 2);  // a second finger opens the menu
        app.engine().PointerMove(1, at, half * app.engine().canvasScale());
        app.Step();
        app.engine().PointerUp(1, at);
        app.Step();
        break;
      }
    }
    app.RunFor(0.3);
  }
};

TEST_P(PausedBoards, TakeNoMoveWhileTheMenuIsOpenAndTheSameMoveAfterItCloses) {
  const PausedCase& c = GetParam();
  ItemSlotController* to = EmptyAnswer();
  ASSERT_NE(to, nullptr);
  itemController* tile = b().SelectList[0]->Tile();
  ASSERT_NE(tile, nullptr);
  const std::string answers = Row(b().CheckList), choices = Row(b().SelectList);

  if (c.move != PausedMove::DragHeldAsTheMenuOpens) {
    app.Tap(gc().menuBtn);
    ASSERT_TRUE(gc().isMenu);
  }
  app.RunFor(0.5);
  Play(c.move, tile, to);
  ASSERT_TRUE(gc().isMenu);
  const float clock = gc().gameTime;
  app.RunFor(0.5);
  EXPECT_TRUE(gc().menuObj->shown());
  EXPECT_EQ(Row(b().CheckList), answers);
  EXPECT_EQ(Row(b().SelectList), choices);
  EXPECT_EQ(tile->parentPost, b().SelectList[0]->element());
  EXPECT_EQ(b().Slot1, nullptr);
  EXPECT_EQ(gc().gameTime, clock);

  app.Tap(gc().menuObj->Find("Continue"));
  ASSERT_FALSE(gc().isMenu);
  app.RunFor(0.5);
  Play(c.move == PausedMove::DragHeldAsTheMenuOpens ? PausedMove::DragOntoASlot : c.move, tile, to);
  EXPECT_EQ(to->Tile(), tile);
  EXPECT_NE(Row(b().CheckList), answers);
  EXPECT_GT(gc().gameTime, clock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PausedBoards,
    ::testing::Values(PausedCase{"OnePlayerDrag", "Game", 0, PausedMove::DragOntoASlot},
                      PausedCase{"OnePlayerTaps", "Game", 0, PausedMove::TapTileThenSlot},
                      PausedCase{"OnePlayerDragHeldAsTheMenuOpens", "Game", 0, PausedMove::DragHeldAsTheMenuOpens},
                      PausedCase{"TwoPlayersFirstBoardDrag", "GameMultiPlay", 0, PausedMove::DragOntoASlot},
                      PausedCase{"TwoPlayersSecondBoardDrag", "GameMultiPlay", 1, PausedMove::DragOntoASlot},
                      PausedCase{"TwoPlayersSecondBoardTaps", "GameMultiPlay", 1, PausedMove::TapTileThenSlot},
                      PausedCase{"TwoPlayersFirstBoardDragHeldAsTheMenuOpens", "GameMultiPlay", 0,
                                 PausedMove::DragHeldAsTheMenuOpens}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_P(PausedBoards, AnswerAPressBesideTheCardWithNothing) {
  app.Tap(gc().menuBtn);
  app.RunFor(0.5);
  const float clock = gc().gameTime;
  const std::string answers = Row(b().CheckList);
  app.engine().UpdateLayout();
  const Rect card = gc().menuObj->Find("Card")->WorldRect();
  const float mid = card.y + card.h / 2;
  for (Vec2 p : {Vec2{20, 20}, Vec2{kDesignWidth - 20, kDesignHeight - 20}, Vec2{card.x - 20, mid},
                 Vec2{card.x + card.w + 20, mid}}) {
    app.TapAt(p);
    EXPECT_TRUE(gc().isMenu) << "after a press at " << p.x << ", " << p.y;
  }
  app.RunFor(0.5);
  EXPECT_EQ(gc().gameTime, clock);
  EXPECT_EQ(Row(b().CheckList), answers);
  EXPECT_EQ(b().Slot1, nullptr);
}

}  // namespace
}  // namespace pt
