// Tiles and slots on their own, without a game around them: a drag that outlives the slot
// it hovers over.
#include <gtest/gtest.h>

#include "game/items.h"
#include "platform/headless/headless.h"

namespace pt {
namespace {

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas = app.engine().CreateRoot("canvas");
    canvas->size = {kDesignWidth, kDesignHeight};
    canvas->AddComponent<Canvas>();
    home = Slot("home", {-300, 0});
    over = Slot("over", {300, 0});
    Element* t = home->element()->CreateChild("tile");
    t->size = {100, 100};
    t->AddComponent<Image>();
    tile = t->AddComponent<itemController>();
    tile->myFadeGroup = t->AddComponent<Panel>();  // lifted, it lets the pointer reach the slots
    tile->myCanvas = canvas->GetComponent<Canvas>();
    tile->parentPost = home->element();
    app.engine().UpdateLayout();
  }
  ItemSlotController* Slot(const std::string& name, Vec2 pos) {
    Element* e = canvas->CreateChild(name);
    e->size = {120, 120};
    e->anchoredPosition = pos;
    e->AddComponent<Image>();
    auto* s = e->AddComponent<ItemSlotController>();
    s->dropGlow = e->CreateChild("glow");
    s->dropGlow->SetShown(false);
    return s;
  }
  // Moves pointer 1 to p and runs a frame.
  void MoveTo(Vec2 p) {
    app.engine().PointerMove(1, p, (p - last_) * app.engine().canvasScale());
    last_ = p;
    app.Step();
  }
  void Press(Vec2 p) {
    app.engine().PointerDown(1, p);
    last_ = p;
    app.Step();
  }

  HeadlessApp app;
  Element* canvas = nullptr;
  ItemSlotController* home = nullptr;
  ItemSlotController* over = nullptr;
  itemController* tile = nullptr;

 private:
  Vec2 last_;
};

TEST_F(ItemsTest, TheSlotUnderADragGlowsAndMayGoBeforeTheDragEnds) {
  Press(home->element()->WorldRect().Center());
  MoveTo(home->element()->WorldRect().Center() + Vec2{0, 40});
  ASSERT_TRUE(tile->lifted());
  MoveTo(over->element()->WorldRect().Center());
  EXPECT_TRUE(over->dropGlow->shown());

  // The slot's row is replaced while the tile is still held; it is released a frame later.
  app.engine().Destroy(over->element());
  app.Step();
  const Vec2 away = home->element()->WorldRect().Center() + Vec2{0, 300};
  MoveTo(away);
  app.engine().PointerUp(1, away);
  app.Step();
  EXPECT_FALSE(tile->lifted());
  EXPECT_EQ(tile->element()->parent(), home->element()) << "back home";
  EXPECT_FALSE(home->dropGlow->shown());
}

}  // namespace
}  // namespace pt
