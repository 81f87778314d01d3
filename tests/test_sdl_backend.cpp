// The SDL back end against real SDL under the dummy video and audio drivers: what the
// renderer puts in the window, how often it rasterises text, input from SDL events, sound
// with and without a device, assets through SDL_RWops.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/picture_scale.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_video.h"
#include "fixtures.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

// A 480 x 360 window: the canvas is 480 x 270 (scale 1/4) with 45-pixel bars above and below.
class SdlRendererTest : public SdlWindowTest {
 protected:
  SdlRendererTest() : SdlWindowTest(480, 360) {}
  void SetUp() override { ASSERT_TRUE(fonts_.any()) << "the game's fonts are not installed"; }
  SdlRenderer& Renderer(size_t textBudget = SdlRenderer::kDefaultTextBudget) {
    SdlWindowTest::Renderer(textBudget).barColor = {0, 0, 0, 1};
    return *renderer_;
  }
  void Begin() { renderer_->BeginFrame(ReferenceFit()); }
  void End() { renderer_->EndFrame(); }
  // Pixels inside a window rectangle whose colour is near c.
  int CountNear(SDL_Rect area, Pixel c, int tolerance = 60) {
    const std::vector<Uint8> buf = ReadRgb(area);
    int n = 0;
    for (size_t i = 0; i < buf.size(); i += 3)
      if (std::abs(buf[i] - c.r) + std::abs(buf[i + 1] - c.g) + std::abs(buf[i + 2] - c.b) <= tolerance) ++n;
    return n;
  }
  static Label MakeLabel(const std::string& text, Color c) {
    Label l;
    l.text = text;
    l.fontSize = 160;  // 40 pixels at scale 1/4
    l.color = c;
    l.face = FontFace::Poem;
    return l;
  }

};

TEST_F(SdlRendererTest, CanvasIsLetterBoxedAndYUp) {
  SdlRenderer& r = Renderer();
  Begin();
  EXPECT_FLOAT_EQ(r.letterbox().scale, 0.25f);
  EXPECT_FLOAT_EQ(r.letterbox().offsetY, 45);
  r.FillRect({-500, -500, 3000, 3000}, {0, 0, 1, 1}, 0);  // larger than the canvas: clipped
  r.FillRect({0, 0, 1920, 540}, {1, 0, 0, 1}, 0);          // the lower half of the canvas
  End();
  const struct {
    int x, y;
    Pixel want;
  } probes[] = {
      {240, 20, {0, 0, 0}},     // top bar
      {240, 345, {0, 0, 0}},    // bottom bar
      {240, 100, {0, 0, 255}},  // upper half of the canvas
      {240, 250, {255, 0, 0}},  // lower half: canvas y = 0 is at the bottom
      {2, 313, {255, 0, 0}},    // just above the bottom bar
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const Pixel got = At(p.x, p.y);
    EXPECT_EQ(got.r, p.want.r);
    EXPECT_EQ(got.g, p.want.g);
    EXPECT_EQ(got.b, p.want.b);
  }
}

struct WindowShape {
  int w, h;
};
void PrintTo(const WindowShape& s, std::ostream* os) { *os << s.w << "x" << s.h; }

// Windows of other shapes than the canvas: bars above and below it, at whole and at
// fractional scales.
class SdlBarsTest : public SdlWindowTest, public ::testing::WithParamInterface<WindowShape> {
 protected:
  SdlBarsTest() : SdlWindowTest(GetParam().w, GetParam().h) {}
};

// A shade (a translucent fill over the whole canvas, alone or as a panel's background)
// darkens the bars too; what is only on the canvas, or inside a clip, stays there.
TEST_P(SdlBarsTest, ShadesCoverTheBarsAndEverythingElseStaysOnTheCanvas) {
  ASSERT_TRUE(fonts_.any()) << "the game's fonts are not installed";
  const Color shade{1, 1, 1, 0.5f};  // over black bars: grey where it reaches
  const Rect canvas{0, 0, 1920, 1080};
  const struct {
    const char* name;
    std::function<void(SdlRenderer&)> draw;
    bool barShaded;
  } cases[] = {
      {"shade", [&](SdlRenderer& r) { r.FillRect(canvas, shade, 0); }, true},
      {"shade past the edges", [&](SdlRenderer& r) { r.FillRect({-100, -100, 2200, 1300}, shade, 0); }, true},
      {"shade in a faded panel",
       [&](SdlRenderer& r) {
         if (r.BeginGroup(canvas, 0.99f, 7, nullptr)) r.FillRect(canvas, shade, 0);
         r.EndGroup();
       },
       true},
      {"card poking out of a panel",
       [&](SdlRenderer& r) {
         if (r.BeginGroup(canvas, 0.99f, 8, nullptr)) {
           r.FillRect(canvas, {0, 0, 0, 0.01f}, 0);
           r.FillRect({-200, -200, 2400, 1500}, {1, 1, 1, 1}, 0);
         }
         r.EndGroup();
       },
       false},
      {"part of the canvas", [&](SdlRenderer& r) { r.FillRect({0, 0, 1920, 1070}, shade, 0); }, false},
      {"rounded", [&](SdlRenderer& r) { r.FillRect(canvas, shade, 40); }, false},
      {"inside a clip",
       [&](SdlRenderer& r) {
         r.PushClip({0, 0, 1920, 540});
         r.FillRect(canvas, shade, 0);
         r.PopClip();
       },
       false},
      {"opaque, larger than the canvas", [&](SdlRenderer& r) { r.FillRect({-100, -100, 2200, 1300}, {1, 1, 1, 1}, 0); },
       false},
  };
  const int w = GetParam().w, h = GetParam().h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SdlRenderer& r = Renderer();
    r.barColor = {0, 0, 0, 1};
    r.BeginFrame(ReferenceFit());
    r.FillRect(canvas, {0, 0, 1, 1}, 0);
    c.draw(r);
    r.EndFrame();
    for (const int y : {1, h - 2}) {  // the top bar and the bottom bar
      const Pixel bar = At(w / 2, y);
      if (c.barShaded) {
        EXPECT_NEAR(bar.r, 127, 4) << "bar at y " << y;
        EXPECT_EQ(bar.r, bar.b) << "bar at y " << y;
      } else {
        EXPECT_EQ(bar, (Pixel{0, 0, 0})) << "bar at y " << y;
      }
    }
    EXPECT_GT(At(w / 2, h / 2).b, 120) << "the canvas is drawn";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SdlBarsTest,
                         ::testing::Values(WindowShape{480, 360}, WindowShape{390, 844}, WindowShape{1024, 768}),
                         [](const ::testing::TestParamInfo<WindowShape>& s) {
                           return std::to_string(s.param.w) + "x" + std::to_string(s.param.h);
                         });

TEST_F(SdlRendererTest, RoundedRectanglesAndFramesFillWhereTheyShould) {
  SdlRenderer& r = Renderer();
  Begin();
  r.FillRect({0, 0, 1920, 1080}, {1, 1, 1, 1}, 0);
  r.FillRect({400, 200, 800, 400}, {0, 0.5f, 0, 1}, 160);  // window x 100..300, y 170..270
  r.FrameRect({1400, 200, 400, 400}, {0, 0, 1, 1}, 20, 0);  // window x 350..450, y 170..270
  End();
  const Pixel centre = At(200, 220);
  EXPECT_EQ(centre.g, 128);
  EXPECT_EQ(centre.r, 0);
  const Pixel corner = At(101, 171);  // cut off by the 40-pixel corner radius
  EXPECT_EQ(corner.r, 255);
  const Pixel frame = At(351, 220), inside = At(400, 220);
  EXPECT_EQ(frame.b, 255);
  EXPECT_EQ(frame.r, 0);
  EXPECT_EQ(inside.r, 255);  // a frame leaves its middle alone
}

TEST_F(SdlRendererTest, TextIsRasterisedOncePerColourWhateverItsAlpha) {
  SdlRenderer& r = Renderer();
  const Rect box{0, 340, 1920, 400};  // window y 160..260
  const SDL_Rect area{0, 160, 480, 100};
  Label label = MakeLabel("春眠不覺曉", {0.9f, 0.1f, 0.1f, 1});
  auto draw = [&](float alpha) {
    Begin();
    r.FillRect({0, 0, 1920, 1080}, {1, 1, 1, 1}, 0);
    r.DrawText(label, box, alpha);
    End();
  };
  draw(1);
  EXPECT_EQ(r.textRasterised(), 1u);
  EXPECT_GT(CountNear(area, {230, 25, 25}), 200);  // red ink

  // A fade only changes alpha: the red raster serves every step of it.
  for (float alpha : {0.8f, 0.5f, 0.25f}) draw(alpha);
  EXPECT_EQ(r.textRasterised(), 1u);
  EXPECT_EQ(CountNear(area, {230, 25, 25}), 0);
  EXPECT_GT(CountNear(area, {191 + 57, 191 + 6, 191 + 6}, 40), 200);  // red at a quarter on white

  // The software renderer keeps one raster per colour; going back to red costs nothing.
  label.color = {0.1f, 0.1f, 0.9f, 1};
  draw(1);
  EXPECT_GT(CountNear(area, {25, 25, 230}), 200);
  label.color = {0.9f, 0.1f, 0.1f, 1};
  draw(1);
  EXPECT_EQ(r.textRasterised(), 2u);

  // A new size is a new raster; the old one is kept for when it comes back.
  label.fontSize = 80;
  draw(1);
  EXPECT_EQ(r.textRasterised(), 3u);
  label.fontSize = 160;
  draw(1);
  EXPECT_EQ(r.textRasterised(), 3u);
}

TEST_F(SdlRendererTest, TextBeyondTheBudgetIsEvictedLeastRecentFirst) {
  SdlRenderer& r = Renderer(64 * 1024);  // a few 40-pixel labels
  const Rect box{0, 340, 1920, 400};
  std::vector<std::string> words;
  for (const char* w : {"春眠", "不覺曉", "處處", "聞啼鳥", "夜來", "風雨聲", "花落", "知多少"}) words.push_back(w);
  for (const std::string& w : words) {
    Begin();
    r.DrawText(MakeLabel(w, {0, 0, 0, 1}), box, 1);
    End();
    EXPECT_LE(r.textCache().cost(), 64u * 1024);
  }
  const uint64_t before = r.textRasterised();
  EXPECT_EQ(before, words.size());
  Begin();
  r.DrawText(MakeLabel(words.back(), {0, 0, 0, 1}), box, 1);  // recent: still cached
  End();
  EXPECT_EQ(r.textRasterised(), before);
  Begin();
  r.DrawText(MakeLabel(words.front(), {0, 0, 0, 1}), box, 1);  // oldest: rasterised again
  End();
  EXPECT_EQ(r.textRasterised(), before + 1);
  EXPECT_GT(r.textCache().evictions(), 0u);
}

// A label no frame has drawn for the idle time lets go of its raster and its layout, as a
// picture does; one drawn in every frame keeps both however long the run.
TEST_F(SdlRendererTest, TextNotDrawnForAWhileIsReleased) {
  SdlRenderer& r = Renderer();
  const Label clock = MakeLabel("00:41", {0, 0, 0, 1}), title = MakeLabel("春眠不覺曉", {0, 0, 0, 1});
  auto frame = [&](uint64_t ms, bool withClock) {
    r.BeginFrame(ReferenceFit(), ms);
    r.DrawText(title, {0, 600, 1920, 200}, 1);
    if (withClock) r.DrawText(clock, {0, 340, 1920, 200}, 1);
    r.EndFrame();
  };
  const uint64_t start = 100000, idle = SdlRenderer::kTextIdleMs;
  frame(start, true);
  const struct {
    uint64_t ms;
    bool withClock, clockKept;
    uint64_t rasterised;  // since the first frame
  } frames[] = {
      {start + idle / 2, false, true, 0},
      {start + idle, false, true, 0},         // exactly the idle time: kept
      {start + idle + 16, false, false, 0},   // longer: let go
      {start + idle + 32, true, true, 1},     // drawn again: laid out and rasterised again
      {start + 3 * idle, false, false, 1},
  };
  const uint64_t first = r.textRasterised();
  for (const auto& f : frames) {
    SCOPED_TRACE(std::to_string(f.ms - start) + " ms");
    frame(f.ms, f.withClock);
    EXPECT_EQ(r.textCache().size(), f.clockKept ? 2u : 1u);
    EXPECT_EQ(r.layoutCache().size(), f.clockKept ? 2u : 1u);
    EXPECT_EQ(r.textRasterised() - first, f.rasterised);
  }
}

// A scene's text goes with the scene: once the next scene has been drawn for a second, its
// labels' rasters, layouts and measured widths are let go of, long before their idle time;
// what both scenes draw stays, and a scene that is not drawn keeps what is on screen.
TEST_F(SdlRendererTest, TextOfASceneGoneIsReleasedAfterTheNextOneSettles) {
  SdlRenderer& r = Renderer();
  const Label shared = MakeLabel("春眠不覺曉", {0, 0, 0, 1}), old = MakeLabel("夜來風雨聲", {0, 0, 0, 1});
  Label shrunk = MakeLabel("處處聞啼鳥處處聞啼鳥", {0, 0, 0, 1});
  shrunk.bestFit = true;  // measured at several sizes
  auto frame = [&](uint64_t ms, bool oldScene) {
    r.BeginFrame(ReferenceFit(), ms);
    r.DrawText(shared, {0, 600, 1920, 200}, 1);
    if (oldScene) r.DrawText(old, {0, 340, 1920, 200}, 1), r.DrawText(shrunk, {0, 100, 600, 200}, 1);
    r.EndFrame();
  };
  const uint64_t start = 100000, settle = SdlRenderer::kSceneSettleMs;
  static_assert(SdlRenderer::kSceneSettleMs + 500 < SdlRenderer::kTextIdleMs);
  frame(start, true);
  const size_t widthsOfOld = r.cacheFigures().widths.entries;
  ASSERT_GE(widthsOfOld, 3u);
  r.SceneChanged(start + 16);
  const struct {
    uint64_t ms;
    bool oldKept;
  } frames[] = {
      {start + 32, true},
      {start + 16 + settle - 1, true},
      {start + 16 + settle, false},
      {start + 16 + settle + 500, false},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(std::to_string(f.ms - start) + " ms");
    frame(f.ms, false);
    const SdlRenderer::CacheFigures now = r.cacheFigures();
    EXPECT_EQ(now.text.entries, f.oldKept ? 3u : 1u);
    EXPECT_EQ(now.layouts.entries, f.oldKept ? 3u : 1u);
    if (f.oldKept) EXPECT_EQ(now.widths.entries, widthsOfOld);
    else EXPECT_LT(now.widths.entries, widthsOfOld);
    EXPECT_EQ(r.cachePeaks().text.entries, 3u) << "the most held since the change";
  }
  // A change followed by frames that draw nothing new (the loop only calls ReleaseIdle)
  // keeps what the last whole frame drew: it is still on screen.
  frame(start + 5000, true);
  r.SceneChanged(start + 5016);
  r.ReleaseIdle(start + 5016 + 2 * settle);
  EXPECT_EQ(r.cacheFigures().text.entries, 3u);
}

TEST_F(SdlRendererTest, LabelsAlignAndShrinkInsideTheirBox) {
  SdlRenderer& r = Renderer();
  auto inkColumns = [&](SDL_Rect area) {
    const std::vector<Uint8> buf = ReadRgb(area);
    int first = -1, last = -1;
    for (int x = 0; x < area.w; ++x)
      for (int y = 0; y < area.h; ++y)
        if (buf[static_cast<size_t>((y * area.w + x) * 3)] < 128) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::make_pair(first, last);
  };
  const Rect box{400, 340, 1120, 400};  // window x 100..380, y 160..260
  const SDL_Rect area{0, 160, 480, 100};
  const struct {
    HAlign align;
    int firstMin, firstMax, lastMin, lastMax;
  } cases[] = {
      {HAlign::Left, 100, 106, 100, 380},
      {HAlign::Right, 100, 380, 366, 380},
  };
  for (const auto& c : cases) {
    Label label = MakeLabel("詩句", {0, 0, 0, 1});
    label.hAlign = c.align;
    Begin();
    r.FillRect({0, 0, 1920, 1080}, {1, 1, 1, 1}, 0);
    r.DrawText(label, box, 1);
    End();
    const auto [first, last] = inkColumns(area);
    EXPECT_GE(first, c.firstMin);
    EXPECT_LE(first, c.firstMax);
    EXPECT_GE(last, c.lastMin);
    EXPECT_LE(last, c.lastMax);
  }
  // Twelve 40-pixel characters do not fit 280 pixels: best fit keeps them inside the box.
  Label longLabel = MakeLabel("床前明月光疑是地上霜舉頭", {0, 0, 0, 1});
  Begin();
  r.FillRect({0, 0, 1920, 1080}, {1, 1, 1, 1}, 0);
  r.DrawText(longLabel, box, 1);
  End();
  const auto [first, last] = inkColumns(area);
  EXPECT_GE(first, 100);
  EXPECT_LE(last, 380);
  EXPECT_GT(last - first, 200);  // shrunk to fit, not to nothing
}

// ---------------------------------------------------------------- input

// Records the pointer events its element receives.
struct PointerLog : ComponentOf<PointerLog> {
  struct Event {
    std::string kind;
    int id;
    Vec2 pos, delta;
  };
  std::shared_ptr<std::vector<Event>> events = std::make_shared<std::vector<Event>>();
  bool HandlesClick() const override { return true; }
  bool HandlesDrag() const override { return true; }
  void OnPointerClick(PointerEvent& e) override { events->push_back({"click", e.pointerId, e.position, e.delta}); }
  void OnBeginDrag(PointerEvent& e) override { events->push_back({"begin", e.pointerId, e.position, e.delta}); }
  void OnDrag(PointerEvent& e) override { events->push_back({"drag", e.pointerId, e.position, e.delta}); }
  void OnEndDrag(PointerEvent& e) override { events->push_back({"end", e.pointerId, e.position, e.delta}); }
};

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Element* root = app.engine().CreateRoot("Canvas");
    root->AddComponent<Canvas>();
    root->stretch = true;  // the whole design canvas
    Element* pad = root->CreateChild("Pad");
    pad->stretch = true;
    pad->AddComponent<Image>();
    events = pad->AddComponent<PointerLog>()->events;
    app.engine().SetCanvasScale(lb.scale);
  }
  SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.which = which;
      e.motion.x = x;
      e.motion.y = y;
      e.motion.xrel = x - lastX;
      e.motion.yrel = y - lastY;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    lastX = x;
    lastY = y;
    return e;
  }
  SDL_Event Finger(Uint32 type, SDL_FingerID f, float x, float y, float dx = 0, float dy = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = f;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    return e;
  }
  void Feed(const SDL_Event& e) { input.Handle(e, app.engine(), lb, {1, 1}); }

  HeadlessApp app;
  Letterbox lb = Letterbox::Fit(960, 640);  // scale 1/2, bars of 50 pixels above and below
  SdlInput input;
  std::shared_ptr<std::vector<PointerLog::Event>> events;
  int lastX = 0, lastY = 0;
};

TEST_F(SdlInputTest, MouseDragArrivesInCanvasUnitsWithScreenMovementYUp) {
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 480, 320));
  app.Step();
  Feed(Mouse(SDL_MOUSEMOTION, 500, 300));  // 20 right, 20 up on screen
  app.Step();
  Feed(Mouse(SDL_MOUSEMOTION, 510, 290));
  Feed(Mouse(SDL_MOUSEBUTTONUP, 510, 290));
  app.Step();
  ASSERT_EQ(events->size(), 4u);
  const auto& begin = (*events)[0];
  EXPECT_EQ(begin.kind, "begin");
  EXPECT_EQ(begin.id, SdlInput::kMousePointer);
  EXPECT_NEAR(begin.pos.x, 1000, 1e-3);  // (500 - 0) * 2
  EXPECT_NEAR(begin.pos.y, 1080 - (300 - 50) * 2, 1e-3);
  EXPECT_NEAR(begin.delta.x, 20, 1e-3);
  EXPECT_NEAR(begin.delta.y, 20, 1e-3);  // up the screen is up the canvas
  EXPECT_EQ((*events)[1].kind, "drag");  // a drag's first movement comes with its beginning
  EXPECT_EQ((*events)[2].kind, "drag");
  EXPECT_NEAR((*events)[2].delta.y, 10, 1e-3);
  EXPECT_EQ((*events)[3].kind, "end");
}

TEST_F(SdlInputTest, InputMethodTextReachesTheFocusedFieldInPlaceThenCommitted) {
  auto* field = app.engine().CreateRoot("Form")->AddComponent<InputField>();
  field->textLabel = field->element()->CreateChild("Text")->AddComponent<Label>();
  app.engine().Focus(field);
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  std::snprintf(edit.edit.text, sizeof edit.edit.text, "%s", "li bai");
  Feed(edit);
  app.Step();
  EXPECT_EQ(field->textLabel->text, "li bai|");
  EXPECT_EQ(field->text, "");
  SDL_Event commit{};
  commit.type = SDL_TEXTINPUT;
  std::snprintf(commit.text.text, sizeof commit.text.text, "%s", "李白");
  Feed(commit);
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.sym = SDLK_BACKSPACE;
  Feed(back);
  app.Step();
  EXPECT_EQ(field->text, "李");
  EXPECT_EQ(field->textLabel->text, "李|");
}

TEST_F(SdlInputTest, MouseEventsMadeUpFromTouchesAreIgnored) {
  Feed(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 480, 320, SDL_TOUCH_MOUSEID));
  app.Step();
  Feed(Mouse(SDL_MOUSEBUTTONUP, 480, 320, SDL_TOUCH_MOUSEID));
  Feed(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
  app.Step();
  ASSERT_EQ(events->size(), 1u);  // one click, from the finger
  EXPECT_EQ((*events)[0].kind, "click");
  EXPECT_EQ((*events)[0].id, 1);
}

TEST_F(SdlInputTest, TwoFingersDragAtOnceWithTheirOwnIds) {
  Feed(Finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f));
  Feed(Finger(SDL_FINGERDOWN, 2002, 0.75f, 0.5f));
  app.Step();
  Feed(Finger(SDL_FINGERMOTION, 1001, 0.25f, 0.45f, 0, -0.05f));  // up by 32 pixels
  Feed(Finger(SDL_FINGERMOTION, 2002, 0.80f, 0.5f, 0.05f, 0));     // right by 48 pixels
  app.Step();
  Feed(Finger(SDL_FINGERUP, 1001, 0.25f, 0.45f));
  app.Step();
  // The freed id is given to the next finger; the other finger keeps its own.
  Feed(Finger(SDL_FINGERDOWN, 3003, 0.5f, 0.5f));
  Feed(Finger(SDL_FINGERUP, 3003, 0.5f, 0.5f));
  Feed(Finger(SDL_FINGERUP, 2002, 0.80f, 0.5f));
  app.Step();
  std::vector<std::string> seen;
  for (auto& e : *events)
    if (e.kind != "drag") seen.push_back(e.kind + std::to_string(e.id));
  EXPECT_EQ(seen, (std::vector<std::string>{"begin1", "begin2", "end1", "click1", "end2"}));
  ASSERT_GE(events->size(), 4u);
  EXPECT_EQ((*events)[0].kind, "begin");
  EXPECT_NEAR((*events)[0].delta.y, 32, 1e-3);
  EXPECT_EQ((*events)[2].kind, "begin");
  EXPECT_NEAR((*events)[2].delta.x, 48, 1e-3);
  EXPECT_NEAR((*events)[2].pos.x, 0.80f * 960 * 2, 1e-2);
  EXPECT_EQ(input.fingersDown(), 0u);
}

// ---------------------------------------------------------------- audio and assets

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER), 0);
  }
  void TearDown() override { SDL_Quit(); }
  CaptureLog log;
  SdlResources assets{PT_ASSETS_DIR};
};

TEST_F(SdlAudioTest, PlaysEffectsOnOneChannelUntilTheClipEnds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio(&assets, &log);
  ASSERT_TRUE(audio.open()) << (log.lines.empty() ? "" : log.lines.back());
  const AudioClip click = audio.LoadClip("sounds/click.ogg");
  const AudioClip music = audio.LoadClip("sounds/music.ogg");
  ASSERT_TRUE(click.valid());
  ASSERT_TRUE(music.valid());
  EXPECT_GT(click.length, 0.01);
  EXPECT_LT(click.length, 2.0);
  EXPECT_GT(music.length, click.length);
  EXPECT_FALSE(audio.LoadClip("sounds/missing.ogg").valid());

  AudioSource& fx = audio.Effects();
  fx.SetClip(click);
  EXPECT_FALSE(fx.IsPlaying());
  fx.Play();
  EXPECT_TRUE(fx.IsPlaying());
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(click.length * 1000) + 1500;
  while (fx.IsPlaying() && SDL_GetTicks64() < until) SDL_Delay(10);
  EXPECT_FALSE(fx.IsPlaying());

  AudioSource& mu = audio.Music();
  mu.SetClip(music);
  mu.SetLoop(true);
  mu.Play();
  EXPECT_TRUE(mu.IsPlaying());
  mu.Stop();
  EXPECT_FALSE(mu.IsPlaying());
}

TEST_F(SdlAudioTest, WithoutADeviceTheGameRunsSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlAudio audio(&assets, &log);
  EXPECT_FALSE(audio.open());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("silently"), std::string::npos);
  const AudioClip clip = audio.LoadClip("sounds/click.ogg");
  EXPECT_FALSE(clip.valid());
  audio.Effects().SetClip(clip);
  audio.Effects().Play();
  audio.Music().Play();
  EXPECT_FALSE(audio.Effects().IsPlaying());
  EXPECT_FALSE(audio.Music().IsPlaying());
  EXPECT_EQ(log.lines.size(), 1u);  // said once
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// The game's order: clips loaded and music started while the first scene is built, the
// device opened after the first frame.
TEST_F(SdlAudioTest, WhatWasPlayedBeforeTheDeviceOpensStartsWhenItDoes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudio audio(&assets, &log, SdlAudio::When::Later);
  std::map<std::string, int> opened;
  audio.StreamLongClipsWith([&](const std::string& path) {
    ++opened[path];
    return assets.Open(path);
  });
  EXPECT_FALSE(audio.open());
  const AudioClip click = audio.LoadClip("sounds/click.ogg");
  const AudioClip music = audio.LoadClip("sounds/music.ogg");
  ASSERT_TRUE(click.valid());
  ASSERT_TRUE(music.valid());
  // Lengths are known before anything is decoded; the music's from the ends of its file.
  EXPECT_DOUBLE_EQ(music.length, *OggLength(*assets.LoadBytes("sounds/music.ogg")));
  EXPECT_GT(click.length, 0.01);
  AudioSource& mu = audio.Music();
  mu.SetClip(music);
  mu.SetLoop(true);
  mu.Play();
  AudioSource& fx = audio.Effects();
  fx.SetClip(click);
  fx.Play();
  fx.Stop();  // taken back before the device opened: never starts
  EXPECT_TRUE(mu.IsPlaying());
  EXPECT_FALSE(fx.IsPlaying());

  ASSERT_TRUE(audio.Open()) << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_TRUE(mu.IsPlaying());
  EXPECT_EQ(opened["sounds/music.ogg"], 2);  // its length read, then played from the file
  EXPECT_FALSE(fx.IsPlaying());
  for (int i = 0; i < 4; ++i) audio.Poll();  // decodes the click
  fx.Play();
  EXPECT_TRUE(fx.IsPlaying());
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(click.length * 1000) + 1500;
  while (fx.IsPlaying() && SDL_GetTicks64() < until) SDL_Delay(10);
  EXPECT_FALSE(fx.IsPlaying());
  EXPECT_TRUE(mu.IsPlaying());  // looping
  mu.Stop();
  EXPECT_FALSE(mu.IsPlaying());
}

TEST_F(SdlAudioTest, WithoutTheMixerLibraryTheGameRunsSilently) {
  if (!MixerLoadedAtRunTime()) GTEST_SKIP() << "the mixer is linked in this build";
  // The library is loaded once per process, so this runs in a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("POEM_TILES_MIXER_LIBRARY", "libno-such-mixer.so", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SdlAudio audio(&assets, &log, SdlAudio::When::Later);
        const AudioClip clip = audio.LoadClip("sounds/click.ogg");
        audio.Effects().SetClip(clip);
        audio.Effects().Play();
        const bool opened = audio.Open();
        audio.Effects().Play();
        const bool silent = !opened && !audio.Effects().IsPlaying() && !audio.LoadClip("sounds/end.ogg").valid();
        const bool saidOnce = log.lines.size() == 1 && log.lines[0].find("libno-such-mixer.so") != std::string::npos &&
                              log.lines[0].find("silently") != std::string::npos;
        std::exit(silent && saidOnce ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlAudioTest, OggLengthIsReadFromTheHeadersAndAgreesWithTheDecoder) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  const MixerApi* mix = Mixer(error);
  ASSERT_NE(mix, nullptr) << error;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  ASSERT_EQ(mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024), 0);
  for (const char* name :
       {"sounds/click.ogg", "sounds/place.ogg", "sounds/end.ogg", "sounds/solved.ogg", "sounds/music.ogg"}) {
    SCOPED_TRACE(name);
    const std::optional<std::string> bytes = assets.LoadBytes(name);
    ASSERT_TRUE(bytes);
    const std::optional<double> length = OggLength(*bytes);
    ASSERT_TRUE(length);
    Mix_Music* m = mix->LoadMUS_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(*length, mix->MusicDuration(m), 0.001);
    mix->FreeMusic(m);
  }
  mix->CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);

  const std::string click = *assets.LoadBytes("sounds/click.ogg");
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"not Ogg", "RIFF....WAVEfmt " + std::string(40, '\0')},
      {"first page cut short", click.substr(0, 40)},
      {"Ogg but not Vorbis or Opus", "OggS" + std::string(22, '\0') + std::string(1, '\1') + "\x1e" + std::string(40, 'x')},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(OggLength(b.bytes).has_value());
  }
}

TEST(SdlResources, ReadsTextAndBytesFromTheAssetsFolder) {
  const fixtures::ScratchDir scratch("pt-sdl-resources");
  const std::filesystem::path& dir = scratch.path();
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "Data9_1.txt", std::ios::binary) << "詩|poem\n";
  std::ofstream(dir / "sub" / "b.bin", std::ios::binary) << std::string("a\0b", 3);
  SdlResources res(dir.string());
  EXPECT_EQ(res.LoadText("Data9_1"), "詩|poem\n");
  EXPECT_EQ(res.LoadBytes("sub/b.bin"), std::string("a\0b", 3));
  EXPECT_FALSE(res.LoadText("Data0_1").has_value());
  EXPECT_FALSE(res.LoadBytes("sub/none.png").has_value());
  EXPECT_EQ(res.LoadPrefix("sub/b.bin", 2), std::string("a\0", 2));
  EXPECT_EQ(res.LoadPrefix("sub/b.bin", 100), std::string("a\0b", 3));
  EXPECT_FALSE(res.LoadPrefix("sub/none.png", 8).has_value());

  // Picture sizes come from the header alone: a PNG cut after its IHDR chunk still has one.
  const std::string png = *SdlResources(PT_ASSETS_DIR).LoadBytes("pictures/opening_title_chs.png");
  std::ofstream(dir / "cut.png", std::ios::binary) << png.substr(0, 33);
  std::ofstream(dir / "short.png", std::ios::binary) << png.substr(0, 20);
  std::ofstream(dir / "text.png", std::ios::binary) << std::string(64, 'x');
  const struct {
    const char* path;
    int w, h;
  } pictures[] = {{"cut.png", 1920, 1080}, {"short.png", 0, 0}, {"text.png", 0, 0}, {"none.png", 0, 0}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.path);
    const Picture pic = res.LoadPicture(p.path);
    EXPECT_EQ(pic.path, p.path);
    EXPECT_EQ(pic.width, p.w);
    EXPECT_EQ(pic.height, p.h);
  }
}

}  // namespace
}  // namespace pt::sdl

namespace pt::sdl {
namespace {

Uint32 PixelAt(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
}

TEST(ShrinkPicture, AveragesAreasAndIgnoresTheColourOfTransparentPixels) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(src, nullptr);
  // Left 2x2: black and white. Right 2x2: opaque blue beside fully transparent red.
  const Uint32 px[2][4] = {{0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0x00FF0000},
                           {0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0x00FF0000}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) reinterpret_cast<Uint32*>(static_cast<Uint8*>(src->pixels) + y * src->pitch)[x] = px[y][x];
  SDL_Surface* out = ShrinkPicture(src, 2, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->w, 2);
  EXPECT_EQ(out->h, 1);
  EXPECT_EQ(PixelAt(out, 0, 0), 0xFF808080u);  // grey: half black, half white
  EXPECT_EQ(PixelAt(out, 1, 0), 0x800000FFu);  // half-transparent blue, no red bleeding in
  EXPECT_EQ(ShrinkPicture(src, 8, 1), nullptr);  // only shrinks
  SDL_FreeSurface(out);
  SDL_FreeSurface(src);
}

TEST(ShrinkPicture, ReadsPaletteSurfacesAndUnevenRatios) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 3, 1, 8, SDL_PIXELFORMAT_INDEX8);
  ASSERT_NE(src, nullptr);
  const SDL_Color colours[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
  SDL_SetPaletteColors(src->format->palette, colours, 0, 2);
  Uint8* p = static_cast<Uint8*>(src->pixels);
  p[0] = 0, p[1] = 1, p[2] = 1;  // red, blue, blue
  SDL_Surface* out = ShrinkPicture(src, 2, 1);  // each target pixel covers 1.5 source pixels
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(PixelAt(out, 0, 0), 0xFFAA0055u);  // 2/3 red, 1/3 blue
  EXPECT_EQ(PixelAt(out, 1, 0), 0xFF0000FFu);
  SDL_FreeSurface(out);
  SDL_FreeSurface(src);
}

}  // namespace
}  // namespace pt::sdl
