// The scroll view of the menu's lists: dragging, tapping, gliding, the wheel, and the
// clipping of hits and of drawing (recorded, and in real pixels from SDL's renderer).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "platform/headless/headless.h"
#include "platform/render.h"
#include "platform/scroll_view.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"
#include "scenes/ui_kit.h"

namespace pt {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

// A 600 x 400 list in the middle of the canvas (x 660..1260, y 340..740) with twenty
// 500 x 100 buttons in one column, 120 apart: item 0 centred at y 674, item 3 crossing
// the lower edge (y 264..364). Content 2412 tall, so the list scrolls by up to 2012.
class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Element* root = kit::CanvasRoot(app.engine(), "Canvas");
    Element* back = root->CreateChild("Back");
    back->stretch = true;
    back->AddComponent<Image>()->color = kWhite;
    view = MakeScrollView(root, "List", {0, 0}, {600, 400}, "Content");
    view->cellSize = {500, 100};
    view->spacing = {0, 20};
    clicks.assign(20, 0);
    for (int i = 0; i < 20; ++i) {
      Element* item = view->content->CreateChild("Item" + std::to_string(i));
      item->AddComponent<Image>()->color = kRed;
      item->AddComponent<Button>()->AddListener([this, i] { ++clicks[static_cast<size_t>(i)]; });
      items.push_back(item);
    }
    app.Step();
  }
  Vec2 Centre(int i) {
    app.engine().UpdateLayout();
    return items[static_cast<size_t>(i)]->WorldRect().Center();
  }
  // Presses at from, moves by dy in steps of at most 20 units a frame, holds still for
  // holdFrames, then lets go.
  void SlowDrag(Vec2 from, float dy, int holdFrames) {
    Engine& eng = app.engine();
    eng.PointerDown(1, from);
    app.Step();
    Vec2 at = from;
    const int steps = static_cast<int>(std::abs(dy) / 20) + 1;
    for (int s = 0; s < steps; ++s) {
      const Vec2 next{from.x, from.y + dy * static_cast<float>(s + 1) / static_cast<float>(steps)};
      eng.PointerMove(1, next, next - at);
      at = next;
      app.Step();
      EXPECT_FALSE(eng.IsPressed(items[0])) << "a drag is not a press";
    }
    app.Step(holdFrames);
    eng.PointerUp(1, at);
    app.Step();
  }

  HeadlessApp app;
  ScrollView* view = nullptr;
  std::vector<Element*> items;
  std::vector<int> clicks;
};

TEST_F(ScrollTest, ADragThatStartsOnAButtonScrollsAndNeverPressesIt) {
  SlowDrag(Centre(0), 250, 10);
  EXPECT_FLOAT_EQ(view->offset(), 250);
  EXPECT_EQ(clicks[0], 0);
  app.RunFor(1);
  EXPECT_FLOAT_EQ(view->offset(), 250) << "held still before letting go: no glide";
  // Dragging down past the top stops at the top.
  SlowDrag(Centre(3), -400, 10);
  EXPECT_FLOAT_EQ(view->offset(), 0);
  for (int c : clicks) EXPECT_EQ(c, 0);
}

TEST_F(ScrollTest, ATapAndATapThatWobblesLessThanTheThresholdStillPress) {
  app.TapAt(Centre(1));
  EXPECT_EQ(clicks[1], 1);
  Engine& eng = app.engine();
  const Vec2 p = Centre(2);
  eng.PointerDown(1, p);
  app.Step();
  EXPECT_TRUE(eng.IsPressed(items[2]));
  eng.PointerMove(1, p + Vec2{0, 5}, {0, 5});
  app.Step();
  eng.PointerUp(1, p + Vec2{0, 5});
  app.Step();
  EXPECT_EQ(clicks[2], 1);
  EXPECT_FLOAT_EQ(view->offset(), 0);
}

TEST_F(ScrollTest, AFlickGlidesOnThenSettlesWithinTheListAndTheIndicatorFades) {
  app.DragTo(Centre(0), Centre(0) + Vec2{0, 300});
  const float released = view->offset();
  EXPECT_GT(released, 200);
  EXPECT_TRUE(view->moving());
  EXPECT_TRUE(view->indicator->shown());
  app.RunFor(0.3);
  EXPECT_GT(view->offset(), released + 50) << "the list glides on after the finger lifts";
  app.RunFor(3);
  EXPECT_FALSE(view->moving());
  EXPECT_LE(view->offset(), view->maxOffset());
  const float settled = view->offset();
  app.RunFor(0.5);
  EXPECT_EQ(view->offset(), settled);
  EXPECT_FALSE(view->indicator->shown());
  EXPECT_EQ(clicks[0], 0);
}

TEST_F(ScrollTest, AGlideStopsAtTheEndOfTheList) {
  view->SetOffset(1800);
  app.Step();
  app.DragTo(Centre(15), Centre(15) + Vec2{0, 300});
  app.RunFor(4);
  EXPECT_FLOAT_EQ(view->offset(), 2012);
  EXPECT_FALSE(view->moving());
}

TEST_F(ScrollTest, TheWheelScrollsTheListUnderThePointerOnly) {
  Engine& eng = app.engine();
  eng.Wheel({960, 540}, {0, -2});  // towards the user: further down the list
  app.Step();
  EXPECT_FLOAT_EQ(view->offset(), 2 * view->wheelStep);
  EXPECT_TRUE(view->indicator->shown());
  eng.Wheel({200, 540}, {0, -2});  // beside the list
  app.Step();
  EXPECT_FLOAT_EQ(view->offset(), 2 * view->wheelStep);
  eng.Wheel({960, 540}, {0, 0.5f});  // half a notch back, as a trackpad gives
  app.Step();
  EXPECT_FLOAT_EQ(view->offset(), 1.5f * view->wheelStep);
  eng.Wheel({960, 540}, {0, 10});
  app.Step();
  EXPECT_FLOAT_EQ(view->offset(), 0);
}

// SDL's wheel events as a mouse and a trackpad send them, through the SDL input layer.
TEST_F(ScrollTest, WheelEventsFromSdlScrollTheListUnderThePointer) {
  const Letterbox lb = Letterbox::Fit(960, 540);  // half the canvas, no bars
  app.engine().SetCanvasScale(lb.scale);
  sdl::SdlInput input;
  auto wheel = [&](int x, int y, float precise, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(precise);
    e.wheel.preciseY = precise;
    e.wheel.direction = direction;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    input.Handle(e, app.engine(), lb, {1, 1});
    app.Step();
  };
  wheel(480, 270, -1, SDL_MOUSEWHEEL_NORMAL);  // the middle of the window: on the list
  EXPECT_FLOAT_EQ(view->offset(), view->wheelStep);
  wheel(480, 270, 0.25f, SDL_MOUSEWHEEL_NORMAL);
  EXPECT_FLOAT_EQ(view->offset(), 0.75f * view->wheelStep);
  wheel(480, 270, 0.25f, SDL_MOUSEWHEEL_FLIPPED);  // "natural" scrolling reports the other way
  EXPECT_FLOAT_EQ(view->offset(), view->wheelStep);
  wheel(40, 270, -3, SDL_MOUSEWHEEL_NORMAL);  // beside the list
  EXPECT_FLOAT_EQ(view->offset(), view->wheelStep);
}

TEST_F(ScrollTest, SettingTheContentsLocalVerticalPositionToZeroIsTheTopAndEndsAGlide) {
  app.DragTo(Centre(0), Centre(0) + Vec2{0, 300});
  ASSERT_TRUE(view->moving());
  const Vec3 p = view->content->localPosition();
  view->content->SetLocalPosition({p.x, 0, p.z});
  app.Step();
  EXPECT_FALSE(view->moving());
  EXPECT_FLOAT_EQ(view->offset(), 0);
  EXPECT_FLOAT_EQ(Centre(0).y, 674);
}

TEST_F(ScrollTest, ScrollIntoViewBringsAnItemFullyIntoTheViewport) {
  view->ScrollIntoView(*items[12]);
  const Rect r = items[12]->WorldRect();
  EXPECT_GE(r.y, 340);
  EXPECT_LE(r.y + r.h, 740);
  EXPECT_FLOAT_EQ(r.y, 340) << "the least distance";
  view->ScrollIntoView(*items[0]);
  EXPECT_FLOAT_EQ(items[0]->WorldRect().y + items[0]->WorldRect().h, 740);
}

// Adds an item to the list during its first frame, after the list's own update.
struct LateItem : ComponentOf<LateItem> {
  ScrollView* view = nullptr;
  Element* item = nullptr;
  void Update() override {
    if (!item) item = view->content->CreateChild("Late");
  }
};

TEST_F(ScrollTest, AnItemAddedDuringAFrameHasItsPlaceWhenTheFrameIsDrawn) {
  auto* late = app.engine().roots().front()->AddComponent<LateItem>();
  late->view = view;
  app.Step();
  ASSERT_NE(late->item, nullptr);
  EXPECT_FLOAT_EQ(late->item->WorldRect().Center().y, 740 - 16 - 20 * 120 - 50);
  EXPECT_FLOAT_EQ(late->item->WorldRect().h, 100);
}

TEST_F(ScrollTest, HitsAreClippedToTheViewport) {
  Engine& eng = app.engine();
  eng.UpdateLayout();
  ASSERT_LT(items[3]->WorldRect().y, 340);
  EXPECT_EQ(eng.HitTest({960, 350}), items[3]);
  EXPECT_EQ(eng.HitTest({960, 300})->name(), "Back") << "the part of item 3 below the list";
  app.TapAt({960, 300});
  EXPECT_EQ(clicks[3], 0);
}

// Records what reaches the back end.
struct Recorder : Renderer {
  std::vector<Rect> fills, clips;
  int depth = 0;
  void FillRect(const Rect& r, Color, float) override { fills.push_back(r); }
  void FrameRect(const Rect&, Color, float, float) override {}
  void DrawPicture(const Picture&, const Rect&, Color) override {}
  void DrawText(const Label&, const Rect&, float) override {}
  void PushClip(const Rect& r) override {
    clips.push_back(r);
    ++depth;
  }
  void PopClip() override { --depth; }
};

TEST_F(ScrollTest, DrawingOutsideTheViewportIsLeftOutAndTheRestIsClipped) {
  app.engine().UpdateLayout();
  Recorder rec;
  RenderScene(app.engine(), rec);
  ASSERT_EQ(rec.clips.size(), 1u);
  EXPECT_FLOAT_EQ(rec.clips[0].x, 660);
  EXPECT_FLOAT_EQ(rec.clips[0].y, 340);
  EXPECT_FLOAT_EQ(rec.clips[0].w, 600);
  EXPECT_FLOAT_EQ(rec.clips[0].h, 400);
  EXPECT_EQ(rec.depth, 0);
  // The background and items 0 to 3 (the list's own face is clear, so not drawn); the
  // other sixteen lie wholly below the list.
  EXPECT_EQ(rec.fills.size(), 5u);
  for (const Rect& f : rec.fills) EXPECT_GT(f.y + f.h, 340);
}

// The same list drawn by SDL's software renderer into a 480 x 270 window (a quarter of
// the canvas): item 3's part below the list stays white.
TEST_F(ScrollTest, SdlDrawsNothingOfTheListOutsideItsViewport) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  sdl::SdlSystem system;
  sdl::WindowConfig wc;
  wc.width = 480;
  wc.height = 270;
  sdl::SdlWindow window(wc, nullptr);
  sdl::Fonts fonts(sdl::FontConfig{}, nullptr);
  MemoryResources res;
  sdl::SdlRenderer renderer(window.renderer(), &res, fonts, nullptr);
  app.engine().UpdateLayout();
  renderer.BeginFrame(window.CurrentLetterbox());
  RenderScene(app.engine(), renderer);
  auto red = [&](int x, int y) {
    Uint8 px[3] = {};
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(window.renderer(), &r, SDL_PIXELFORMAT_RGB24, px, 3);
    return px[0] > 200 && px[1] < 60;
  };
  // Window y = (1080 - canvas y) / 4: the list's lower edge (340) is at 185.
  EXPECT_TRUE(red(240, 182)) << "item 3 inside the list";
  EXPECT_FALSE(red(240, 190)) << "item 3 below the list";
  EXPECT_FALSE(red(240, 240));
  renderer.EndFrame();
}

}  // namespace
}  // namespace pt
