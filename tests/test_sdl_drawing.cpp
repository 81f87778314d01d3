// Drawing under SDL's software renderer, pixel for pixel against the plain way:
// - rounded panels: the renderer's rectangles-and-corners form leaves exactly the pixels
//   that one triangle fan over the same outline leaves, and translucent panels and frames
//   blended in one blit those of their triangles blended one by one;
// - frames: leaving out what an opaque fill over the canvas covers, and clearing only the
//   bars around it, leaves the window as a full clear and every layer would.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/sdl/rounded_shape.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

// A window of w x h with a renderer, and whole-window pixel reads and comparisons.
class DrawingTest : public SdlWindowTest {
 protected:
  DrawingTest(int w, int h) : SdlWindowTest(w, h), width_(w), height_(h) { Renderer(); }
  std::vector<Uint8> Pixels() const { return ReadRgb({0, 0, width_, height_}); }
  // "" when equal, else where they first differ and how many bytes do.
  std::string Difference(const std::vector<Uint8>& a, const std::vector<Uint8>& b) const {
    if (a.size() != b.size()) return "sizes differ";
    size_t first = a.size(), n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        if (first == a.size()) first = i;
        ++n;
      }
    if (n == 0) return "";
    const size_t px = first / 3, w = static_cast<size_t>(width_);
    return std::to_string(n) + " bytes differ, first at (" + std::to_string(px % w) + ", " + std::to_string(px / w) +
           ")";
  }
  Letterbox Fit() const { return ReferenceFit(); }

  const int width_, height_;
};

struct PanelCase {
  const char* name;
  int windowW, windowH;
  Rect rect;  // canvas units
  float radius;
  Color color;
  float border = 0;  // above 0: a frame of that thickness
};
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelDrawing : public DrawingTest {
 protected:
  using DrawingTest::DrawingTest;
  // A patterned background, so a pixel blended twice or missed shows.
  void Background() {
    for (int y = 0; y < 1080; y += 40)
      renderer_->FillRect({0, static_cast<float>(y), 1920, 20}, {0.2f, 0.6f, 0.9f, 1}, 0);
  }
  // The panel as one fan from its centre (a frame: the whole ring), through SDL directly.
  std::vector<Uint8> DrawnAsOneFan(const Rect& r, float radius, Color c, float border = 0) {
    renderer_->BeginFrame(Fit());
    Background();
    const Letterbox& lb = renderer_->letterbox();
    const SDL_Color col{static_cast<Uint8>(c.r * 255 + 0.5f), static_cast<Uint8>(c.g * 255 + 0.5f),
                        static_cast<Uint8>(c.b * 255 + 0.5f), static_cast<Uint8>(c.a * 255 + 0.5f)};
    SDL_SetRenderDrawBlendMode(window_.renderer(), col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    Triangles fan;
    const PixelRect p = lb.ToWindow(r);
    if (border > 0)
      RoundedRing(p, radius * lb.scale, std::min(std::max(border * lb.scale, 1.0f), std::min(p.w, p.h) / 2), col, fan);
    else
      RoundedFan(p, radius * lb.scale, col, fan);
    SDL_RenderGeometry(window_.renderer(), nullptr, fan.vertices.data(), static_cast<int>(fan.vertices.size()),
                       fan.indices.data(), static_cast<int>(fan.indices.size()));
    renderer_->EndFrame();
    return Pixels();
  }
  std::vector<Uint8> DrawnByRenderer(const Rect& r, float radius, Color c, float border = 0) {
    renderer_->BeginFrame(Fit());
    Background();
    if (border > 0)
      renderer_->FrameRect(r, c, border, radius);
    else
      renderer_->FillRect(r, c, radius);
    renderer_->EndFrame();
    return Pixels();
  }
};

class RoundedPanels : public PanelDrawing, public ::testing::WithParamInterface<PanelCase> {
 protected:
  RoundedPanels() : PanelDrawing(GetParam().windowW, GetParam().windowH) {}
};

TEST_P(RoundedPanels, LeaveThePixelsOfOneFanOverTheSameOutline) {
  const PanelCase& c = GetParam();
  const Letterbox lb = Fit();
  std::vector<SDL_Rect> rects;
  Triangles corners;
  // A fill must take the split form, or it would compare the fan with itself.
  if (c.border <= 0) {
    ASSERT_TRUE(SplitRounded(lb.ToWindow(c.rect), c.radius * lb.scale, {0, 0, 0, 255}, rects, corners));
  }
  const std::vector<Uint8> fan = DrawnAsOneFan(c.rect, c.radius, c.color, c.border);
  const std::vector<Uint8> split = DrawnByRenderer(c.rect, c.radius, c.color, c.border);
  EXPECT_NE(Difference(fan, DrawnByRenderer({0, 0, 1, 1}, 0, c.color)), "") << "the panel drew nothing";
  EXPECT_EQ(Difference(fan, split), "");
}

INSTANTIATE_TEST_SUITE_P(
    SoftwareRenderer, RoundedPanels,
    ::testing::Values(
        PanelCase{"full_hd_paper_panel", 1920, 1080, {60, 40, 1800, 1000}, 24, {0.95f, 0.92f, 0.83f, 1}},
        PanelCase{"full_hd_translucent_tile", 1920, 1080, {713.3f, 211.7f, 140.5f, 140.5f}, 18, {0.1f, 0.2f, 0.3f, 0.55f}},
        PanelCase{"small_window_fractional_scale", 800, 600, {101.1f, 99.9f, 517.3f, 303.7f}, 40, {1, 0, 0, 1}},
        PanelCase{"odd_window_small_radius", 1001, 777, {333, 222, 555, 111}, 3, {0, 0.5f, 0, 0.7f}},
        PanelCase{"radius_beyond_half_height", 1280, 720, {200, 300, 900, 60}, 80, {0.3f, 0.3f, 0.9f, 1}},
        PanelCase{"canvas_corner_on_whole_pixels", 1920, 1080, {0, 0, 1920, 1080}, 48, {0.5f, 0.4f, 0.3f, 0.9f}},
        PanelCase{"translucent_dragged_tile_frame", 1920, 1080, {700.4f, 300.2f, 120, 120}, 12, {0.3f, 0.2f, 0.1f, 0.6f}, 2},
        PanelCase{"translucent_frame_fractional_scale", 800, 600, {101.1f, 99.9f, 517.3f, 303.7f}, 40, {1, 0, 0, 0.5f}, 9},
        PanelCase{"translucent_frame_thicker_than_its_radius", 1280, 720, {300, 200, 400, 250}, 12, {0, 0, 1, 0.4f}, 30},
        PanelCase{"opaque_frame", 1001, 777, {333, 222, 555, 311}, 20, {0, 0.5f, 0, 1}, 6}),
    [](const auto& param) { return std::string(param.param.name); });

// Many positions, sizes and radii at a scale that puts edges between pixels.
class RoundedPanelSweep : public PanelDrawing {
 protected:
  RoundedPanelSweep() : PanelDrawing(1000, 700) {}
};

TEST_F(RoundedPanelSweep, AgreeWithOneFanAcrossPositionsSizesAndRadii) {
  uint32_t seed = 7;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 120; ++i) {
    const Rect r{next(-40, 1500), next(-40, 900), next(4, 900), next(4, 500)};
    const float radius = next(2, 120);
    const Color c{next(0, 1), next(0, 1), next(0, 1), i % 2 ? 1.0f : next(0.1f, 0.9f)};
    const float border = i % 4 >= 2 ? next(1, 40) : 0;
    SCOPED_TRACE("panel " + std::to_string(i) + ": " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                 std::to_string(r.w) + "x" + std::to_string(r.h) + " radius " + std::to_string(radius) + " border " +
                 std::to_string(border));
    EXPECT_EQ(Difference(DrawnAsOneFan(r, radius, c, border), DrawnByRenderer(r, radius, c, border)), "");
  }
}

struct FrameCase {
  const char* name;
  int windowW, windowH;
  // The paper fill paints every pixel of the canvas; not so when the canvas ends inside a
  // pixel (the fill stops before it, the clip rectangle does not), so nothing is left out.
  bool covered = true;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class CoveredFrame : public DrawingTest, public ::testing::WithParamInterface<FrameCase> {
 protected:
  CoveredFrame() : DrawingTest(GetParam().windowW, GetParam().windowH) {}
  void SetUp() override {
    renderer_->barColor = {0.1f, 0.1f, 0.1f, 1};
    BuildScene();
  }
  Image* Add(const char* name, Rect r, Color c, float radius = 0, float border = 0) {
    Element* e = root_->CreateChild(name);
    e->anchor = e->pivot = {0, 0};
    e->anchoredPosition = {r.x, r.y};
    e->size = {r.w, r.h};
    auto* img = e->AddComponent<Image>();
    img->color = c;
    img->cornerRadius = radius;
    img->border = border;
    return img;
  }
  // Two opaque paper fills over the canvas, then panels, a frame and text on them.
  void BuildScene() {
    root_ = app_.engine().CreateRoot("canvas");
    root_->size = {kDesignWidth, kDesignHeight};
    root_->AddComponent<Canvas>();
    Add("under", {0, 0, 1920, 1080}, {0.2f, 0.7f, 0.2f, 1});
    Add("paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
    Add("board", {100, 80, 1200, 900}, {0.85f, 0.8f, 0.7f, 1}, 30);
    Add("shade", {900, 300, 700, 400}, {0, 0, 0, 0.3f}, 20);
    Add("rim", {1400, 100, 400, 300}, {0.4f, 0.2f, 0.1f, 1}, 16, 6);
    Element* t = root_->CreateChild("title");
    t->size = {800, 160};
    auto* l = t->AddComponent<Label>();
    l->text = "春眠不覺曉";
    l->fontSize = 120;
    app_.Step();
    list_.Collect(app_.engine());
  }
  // Paint the whole window first, so a pixel the frame fails to paint shows.
  void Spoil() {
    SDL_RenderSetClipRect(window_.renderer(), nullptr);
    SDL_SetRenderDrawColor(window_.renderer(), 255, 0, 255, 255);
    SDL_RenderClear(window_.renderer());
  }
  // The plain way: the whole window cleared, every layer drawn.
  std::vector<Uint8> EveryLayer() {
    Spoil();
    renderer_->BeginFrame(Fit());
    const SDL_Color bar{25, 25, 25, 255};
    SDL_Rect clip{};
    SDL_RenderGetClipRect(window_.renderer(), &clip);
    SDL_RenderSetClipRect(window_.renderer(), nullptr);
    SDL_SetRenderDrawColor(window_.renderer(), bar.r, bar.g, bar.b, bar.a);
    SDL_RenderClear(window_.renderer());
    SDL_RenderSetClipRect(window_.renderer(), &clip);
    list_.DrawFrom(*renderer_, 0);
    renderer_->EndFrame();
    return Pixels();
  }
  std::vector<Uint8> FromTheCover() {
    Spoil();
    renderer_->BeginFrame(Fit());
    list_.Draw(*renderer_);
    renderer_->EndFrame();
    return Pixels();
  }

  HeadlessApp app_;
  Element* root_ = nullptr;
  DrawList list_;
};

TEST_P(CoveredFrame, LeavesTheWindowAsAFullClearAndEveryLayerWould) {
  const std::vector<Uint8> plain = EveryLayer();
  renderer_->BeginFrame(Fit());
  EXPECT_EQ(list_.FirstDrawn(*renderer_), GetParam().covered ? 1u : 0u) << "whether the lower paper fill is left out";
  renderer_->EndFrame();
  EXPECT_EQ(Difference(plain, FromTheCover()), "");
}

INSTANTIATE_TEST_SUITE_P(SoftwareRenderer, CoveredFrame,
                         ::testing::Values(FrameCase{"full_hd", 1920, 1080}, FrameCase{"hd", 1280, 720},
                                           FrameCase{"bars_above_and_below", 800, 600},
                                           FrameCase{"bars_left_and_right", 1400, 600, false},
                                           FrameCase{"canvas_ends_inside_a_pixel", 1001, 777, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pt::sdl
