// The canvas's shape: chosen from the window's, fitted with bars only beyond its bounds,
// and the scenes laid out again on a turn or a change of proportions without losing
// what they hold (a game's board and clock, the menu's screen and scroll).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_boot.h"
#include "menu/menu_controller.h"
#include "platform/letterbox.h"
#include "platform/scroll_view.h"
#include "scenes/ui_kit.h"

namespace pt {
namespace {

TEST(CanvasShape, FollowsTheWindowWithinBounds) {
  const struct {
    int w, h;
    Vec2 canvas;
    bool bars;  // the window is beyond the bounds: part of it is bar
  } cases[] = {
      {1920, 1080, {1920, 1080}, false},  // the landscape reference
      {1280, 720, {1920, 1080}, false},
      {1280, 800, {1920, 1200}, false},   // 16:10: the short side lengthened
      {1024, 768, {1920, 1440}, false},   // 4:3
      {800, 600, {1920, 1440}, false},
      {1000, 1000, {1920, 1440}, true},   // squarer than 4:3: bars above and below
      {844, 390, {2337, 1080}, false},    // a phone on its side: the long side lengthened
      {3440, 1440, {2520, 1080}, true},   // past 21:9: bars left and right
      {1080, 1920, {1080, 1920}, false},  // the portrait reference
      {360, 640, {1080, 1920}, false},
      {390, 844, {1080, 2337}, false},    // a tall phone
      {768, 1024, {1440, 1920}, false},   // a tablet upright
      {600, 800, {1440, 1920}, false},
      {0, 720, {1920, 1080}, true},       // no area: the reference, scale 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(CanvasShape(c.w, c.h).x, c.canvas.x);
    EXPECT_EQ(CanvasShape(c.w, c.h).y, c.canvas.y);
    const Letterbox lb = Letterbox::ForWindow(c.w, c.h);
    EXPECT_EQ(lb.designWidth, c.canvas.x);
    EXPECT_EQ(lb.designHeight, c.canvas.y);
    const PixelRect area = lb.CanvasArea();
    // Rounding the sides to whole units leaves at most a pixel over.
    const bool fills = c.w > 0 && area.w >= static_cast<float>(c.w) - 1 && area.h >= static_cast<float>(c.h) - 1;
    EXPECT_EQ(fills, !c.bars) << area.x << "," << area.y << " " << area.w << "x" << area.h;
  }
}

void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.w, want.w);
  EXPECT_EQ(got.h, want.h);
}

// An arranged element under a root, in a headless engine.
class ArrangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = app.engine().CreateRoot("Root");
    root->stretch = true;
    e = kit::Box(root, "Box", {-760, 460}, {200, 100}, kit::kInk);
    kit::Pin(e, {0, 1});  // top left, 200 in and 80 down on the reference
    kit::Portrait(e, {0, -300}, {600, 120}, {0.5f, 1});
    bar = kit::Box(root, "Bar", {0, 0}, {80, 0}, kit::kInk);
    bar->anchor = {1, 0.5f};
    kit::Share(bar, {0, 1}, {0, 100});
  }
  void Canvas(Vec2 s) {
    app.engine().SetCanvasSize(s);
    app.Step();
  }
  HeadlessApp app;
  Element* root = nullptr;
  Element* e = nullptr;
  Element* bar = nullptr;
};

TEST_F(ArrangeTest, PlacesFollowTheCanvasAndATurn) {
  const struct {
    Vec2 canvas;
    Rect box, bar;
  } cases[] = {
      {{1920, 1080}, {100, 950, 200, 100}, {1880, 50, 80, 980}},
      {{1920, 1200}, {100, 1070, 200, 100}, {1880, 50, 80, 1100}},  // still at the top edge
      {{2337, 1080}, {100, 950, 200, 100}, {2297, 50, 80, 980}},
      {{1080, 1920}, {240, 1560, 600, 120}, {1040, 50, 80, 1820}},  // the portrait place
      {{1920, 1080}, {100, 950, 200, 100}, {1880, 50, 80, 980}},    // and back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvas.x) + "x" + std::to_string(c.canvas.y));
    Canvas(c.canvas);
    ExpectRect(e->WorldRect(), c.box);
    ExpectRect(bar->WorldRect(), c.bar);
  }
}

TEST_F(ArrangeTest, AMoveByCodeLastsUntilTheCanvasTurns) {
  Canvas({1920, 1080});
  e->anchoredPosition.y -= 4;  // as a press or a slide moves an element
  Canvas({1920, 1200});        // other proportions, the same turn
  EXPECT_EQ(e->WorldRect().y, 1066);
  Canvas({1080, 1920});
  ExpectRect(e->WorldRect(), {240, 1560, 600, 120});
}

// A game and the menu as a player holds them when the window turns.
class TurnTest : public GameFixture {
 protected:
  void Turn(Vec2 canvas) {
    app.engine().SetCanvasSize(canvas);
    app.RunFor(0.2);
  }
  // Every shown tile stands on its slot.
  static void TilesOnSlots(const PlayerBoard& b) {
    for (const std::vector<ItemSlotController*>* row : {&b.CheckList, &b.SelectList})
      for (ItemSlotController* s : *row)
        if (itemController* t = s->Tile()) {
          const Vec2 tile = t->element()->WorldRect().Center(), slot = s->element()->WorldRect().Center();
          EXPECT_NEAR(tile.x, slot.x, 0.01f);
          EXPECT_NEAR(tile.y, slot.y, 0.01f);
        }
  }
};

TEST_F(TurnTest, AGameUnderWayKeepsItsBoardAndClock) {
  fixtures::AddThemes(app.resources, {"天干\u3000無名|甲乙丙丁戊，己庚辛壬癸。「子丑」寅卯辰。"}, {});
  Boot("Game", 0, 0);
  app.random.Push({0, 0, 0});
  app.random.Push({3, 1});
  ToWaiting();
  app.Tap(Named("StartBtn"));
  app.RunFor(1.0);
  ASSERT_EQ(Row(b1().CheckList), "_ _ _ 丁 戊 ，");
  ASSERT_EQ(Row(b1().SelectList), "乙 甲 丙");
  app.Drag(b1().SelectList[1]->Tile()->element(), b1().CheckList[0]->element());
  app.RunFor(0.5);
  const std::string answer = Row(b1().CheckList), selection = Row(b1().SelectList);
  ASSERT_EQ(answer, "甲 _ _ 丁 戊 ，");
  for (Vec2 canvas : {Vec2{1080, 1920}, Vec2{1080, 2337}, Vec2{1920, 1440}, Vec2{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(canvas.x) + "x" + std::to_string(canvas.y));
    const double before = gc().gameTime;
    Turn(canvas);
    EXPECT_EQ(gc().nowState, GameState::Start);
    EXPECT_EQ(Row(b1().CheckList), answer);
    EXPECT_EQ(Row(b1().SelectList), selection);
    EXPECT_GT(gc().gameTime, before) << "the clock stopped";
    TilesOnSlots(b1());
  }
  // Play goes on after the turns: the part is finished by drags.
  SolvePart(b1());
}

TEST_F(TurnTest, TheMenuKeepsItsScreenAndScroll) {
  std::vector<std::string> poems;
  for (int i = 0; i < 14; ++i) poems.push_back("詩" + std::to_string(i) + "\u3000無名|甲乙丙丁戊，己庚辛壬癸。");
  fixtures::AddThemes(app.resources, poems, {});
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();
  app.engine().LoadScene("Menu");
  app.Step();
  app.Step();
  MenuController& m = *MenuController::instate;
  for (auto step : {+[](MenuController& mc) { mc.OnStart(); }, +[](MenuController& mc) { mc.OnPlayer(1); },
                    +[](MenuController& mc) { mc.OnTheme(0); }}) {
    step(m);
    app.RunFor(1.0);
  }
  Panel* poemsPanel = m.myCanvs[3];
  for (int i = 0; i < 600 && !(poemsPanel->element()->shown() && poemsPanel->alpha == 1 && !m.isloading); ++i)
    app.Step();
  ASSERT_TRUE(poemsPanel->element()->shown());
  ScrollView* list = Named("PoemList")->GetComponent<ScrollView>();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->maxOffset(), 200) << "too few poems to scroll";
  list->SetOffset(200);
  app.Step();
  for (Vec2 canvas : {Vec2{1080, 1920}, Vec2{1920, 1200}}) {
    SCOPED_TRACE(std::to_string(canvas.x) + "x" + std::to_string(canvas.y));
    Turn(canvas);
    EXPECT_TRUE(poemsPanel->element()->shown());
    EXPECT_EQ(poemsPanel->alpha, 1);
    EXPECT_FALSE(m.myCanvs[2]->element()->shown());
    EXPECT_EQ(list->offset(), 200);
  }
}

}  // namespace
}  // namespace pt
