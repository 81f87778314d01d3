// A fading panel under SDL's OpenGL ES 2 renderer (the one the browser build draws with),
// on the offscreen video driver: its layer is copied and blended on the GPU as the
// premultiplied colour its target holds, never read back. Every pixel must still be the
// panel drawn opaque blended over what lies under it by the panel's alpha, a kept layer is
// drawn again only when a child changes, and a layer that moves every frame (a dragged
// tile) lands where it is drawn. Skipped where no OpenGL ES context can be made.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/render.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"
#include "platform/ui.h"
#include "sdl_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The GL driver (Mesa's, loaded with the context) keeps allocations it never frees.
#define PT_DRIVER_LEAKS_IGNORED_FROM_HERE __lsan_disable()
#define PT_DRIVER_LEAKS_IGNORED_UNTIL_HERE __lsan_enable()
#else
#define PT_DRIVER_LEAKS_IGNORED_FROM_HERE
#define PT_DRIVER_LEAKS_IGNORED_UNTIL_HERE
#endif

namespace pt::sdl {
namespace {

struct GpuFadeCase {
  const char* name;
  int windowW, windowH;
  float alpha;
};
void PrintTo(const GpuFadeCase& c, std::ostream* os) { *os << c.name; }

// An 8-bit layer rounds the premultiplied colour once more than drawing each item does.
constexpr int kTolerance = 5;
// A colour filled at an alpha and the same colour copied from a layer at that alpha may
// round apart by one.
constexpr int kRounding = 1;

class GpuLayer : public ::testing::TestWithParam<GpuFadeCase> {
 protected:
  void SetUp() override {
    if (const char* was = std::getenv("SDL_VIDEODRIVER")) driverWas_ = was;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PT_DRIVER_LEAKS_IGNORED_FROM_HERE;
    try {
      system_ = std::make_unique<SdlSystem>();
      // After SDL_Init, which forgets the hints set before it.
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
      WindowConfig wc;
      wc.width = GetParam().windowW;
      wc.height = GetParam().windowH;
      window_ = std::make_unique<SdlWindow>(wc, nullptr);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "no offscreen OpenGL ES window: " << e.what();
    }
    if (window_->rendererName() != "opengles2") GTEST_SKIP() << "renderer " << window_->rendererName();
    fonts_ = std::make_unique<Fonts>(FontConfig{}, &log_);
    renderer_ = std::make_unique<SdlRenderer>(window_->renderer(), &resources_, *fonts_, &log_);
    BuildScene();
  }
  void TearDown() override {
    renderer_.reset();
    fonts_.reset();
    window_.reset();
    system_.reset();
    PT_DRIVER_LEAKS_IGNORED_UNTIL_HERE;
    if (driverWas_) setenv("SDL_VIDEODRIVER", driverWas_->c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
  }

  Element* Add(Element* parent, const char* name, Rect r) { return Placed(parent, name, r); }
  Image* Fill(Element* parent, const char* name, Rect r, Color c, float radius = 0) {
    auto* img = Add(parent, name, r)->AddComponent<Image>();
    img->color = c;
    img->cornerRadius = radius;
    return img;
  }
  // Striped paper; on it a panel of a translucent back, two overlapping cards, a shade
  // over both and a label; and a small tile (a dragged one) of its own.
  void BuildScene() {
    Element* root = app_.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    Fill(root, "paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
    for (int i = 0; i < 27; ++i) Fill(root, "stripe", {0, static_cast<float>(i * 40), 1920, 20}, {0.2f, 0.6f, 0.9f, 1});
    panelElement_ = Add(root, "panel", {200, 150, 1200, 750});
    panel_ = panelElement_->AddComponent<Panel>();
    Fill(panelElement_, "back", {0, 0, 1200, 750}, {0.85f, 0.8f, 0.7f, 0.6f}, 30);
    card_ = Fill(panelElement_, "card", {80, 80, 500, 400}, {0.8f, 0.2f, 0.1f, 1}, 24);
    Fill(panelElement_, "over", {400, 250, 500, 400}, {0.1f, 0.3f, 0.8f, 1}, 24);
    Fill(panelElement_, "shade", {300, 150, 700, 300}, {0, 0, 0, 0.4f}, 16);
    auto* l = Add(panelElement_, "title", {100, 500, 800, 160})->AddComponent<Label>();
    l->text = "春眠不覺曉 Spring";
    l->fontSize = 100;
    l->color = {0.1f, 0.1f, 0.1f, 1};
    // A screen of its own on an opaque paper (the first fill, square): a card and a label
    // on it, or nothing at all.
    screenElement_ = Add(root, "screen", {0, 0, 1920, 1080});
    screen_ = screenElement_->AddComponent<Panel>();
    screenElement_->SetShown(false);
    Fill(screenElement_, "paper", {0, 0, 1920, 1080}, {0.97f, 0.93f, 0.85f, 1});
    screenCard_ = Add(screenElement_, "card", {700, 400, 500, 300});
    Fill(screenCard_, "face", {0, 0, 500, 300}, {0.2f, 0.5f, 0.3f, 1}, 20);
    screenWord_ = Add(screenCard_, "word", {20, 80, 460, 140});
    auto* word = screenWord_->AddComponent<Label>();
    word->text = "詩 Poem";
    word->fontSize = 90;
    word->color = {0.98f, 0.95f, 0.88f, 1};
    tileElement_ = Add(root, "tile", {1500, 300, 150, 150});
    tile_ = tileElement_->AddComponent<Panel>();
    tileElement_->SetShown(false);
    Fill(tileElement_, "face", {0, 0, 150, 150}, {0.98f, 0.95f, 0.88f, 1}, 12);
    Fill(tileElement_, "edge", {10, 10, 130, 130}, {0.3f, 0.2f, 0.1f, 0.5f}, 8);
    app_.Step();
  }
  std::vector<Uint8> Frame(DrawList& list) { return Frame(list, *renderer_); }
  std::vector<Uint8> Frame(DrawList& list, SdlRenderer& renderer) {
    list.Collect(app_.engine());
    renderer.BeginFrame(window_->CurrentLetterbox());
    list.Draw(renderer);
    renderer.EndFrame();
    std::vector<Uint8> rgb(static_cast<size_t>(GetParam().windowW * GetParam().windowH * 3));
    SDL_RenderReadPixels(window_->renderer(), nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), GetParam().windowW * 3);
    return rgb;
  }
  // What the frame should be with panel at alpha: under + (opaque - under) * alpha.
  std::vector<Uint8> Expected(Panel* panel, float alpha) {
    const float was = panel->alpha;
    panel->alpha = 1;
    const std::vector<Uint8> opaque = Frame(reference_);
    panel->element()->SetShown(false);
    const std::vector<Uint8> under = Frame(reference_);
    panel->element()->SetShown(true);
    panel->alpha = was;
    std::vector<Uint8> out(opaque.size());
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<Uint8>(std::lround(under[i] + (opaque[i] - under[i]) * alpha));
    return out;
  }
  // "" when every byte is within the tolerance of the wanted pixel or of the one above or
  // below it, else how many are not and the first. GL draws into a target upside down: an
  // edge that lies exactly between two rows (x.5 pixels) falls on the other row there.
  std::string Off(const std::vector<Uint8>& want, const std::vector<Uint8>& got) const {
    if (want.size() != got.size()) return "sizes differ";
    const size_t row = static_cast<size_t>(GetParam().windowW) * 3;
    auto near = [&](size_t i, size_t j) { return std::abs(int{want[j]} - int{got[i]}) <= kTolerance; };
    size_t n = 0, first = 0;
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      if (near(i, i) || (i >= row && near(i, i - row)) || (i + row < want.size() && near(i, i + row))) continue;
      if (n++ == 0) first = i;
      worst = std::max(worst, std::abs(int{want[i]} - int{got[i]}));
    }
    if (n == 0) return "";
    const size_t px = first / 3, w = static_cast<size_t>(GetParam().windowW);
    return std::to_string(n) + " bytes off by up to " + std::to_string(worst) + ", first at (" +
           std::to_string(px % w) + ", " + std::to_string(px / w) + ")";
  }

  std::optional<std::string> driverWas_;
  HeadlessApp app_;
  CaptureLog log_;
  MemoryResources resources_;
  std::unique_ptr<SdlSystem> system_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<Fonts> fonts_;
  std::unique_ptr<SdlRenderer> renderer_;
  Element* panelElement_ = nullptr;
  Panel* panel_ = nullptr;
  Image* card_ = nullptr;
  Element* tileElement_ = nullptr;
  Panel* tile_ = nullptr;
  Element* screenElement_ = nullptr;
  Panel* screen_ = nullptr;
  Element* screenCard_ = nullptr;
  Element* screenWord_ = nullptr;
  DrawList fading_, reference_;
};

TEST_P(GpuLayer, BlendsThePanelDrawnOpaqueAndRedrawsItOnlyWhenAChildChanges) {
  struct Step {
    const char* what;
    float alpha;
    Color card;
    bool drawsLayer;
    std::vector<Uint8> want = {};
  };
  const float a = GetParam().alpha;
  const Color red{0.8f, 0.2f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 1};
  std::vector<Step> steps = {{"first frame of the fade", a, red, true},
                             {"alpha lowered", a * 0.8f, red, false},
                             {"a card's colour changed", a * 0.8f, green, true},
                             {"alpha lowered again", a * 0.6f, green, false}};
  for (Step& s : steps) {
    card_->color = s.card;
    s.want = Expected(panel_, s.alpha);
  }
  uint64_t before = renderer_->layersDrawn();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    panel_->alpha = s.alpha;
    card_->color = s.card;
    const std::vector<Uint8> got = Frame(fading_);
    EXPECT_EQ(renderer_->layersDrawn() - before, s.drawsLayer ? 1u : 0u);
    before = renderer_->layersDrawn();
    EXPECT_EQ(Off(s.want, got), "");
  }
  panel_->alpha = 1;
  EXPECT_NE(Off(steps.back().want, Frame(reference_)), "") << "the fade would not show";
}

// A translucent tile moved by part of a pixel a frame takes a new layer each frame, on
// textures handed from one frame's layer to the next: each lands where it was drawn.
TEST_P(GpuLayer, AMovingTranslucentTileLandsWhereItIsDrawnEachFrame) {
  panelElement_->SetShown(false);
  tileElement_->SetShown(true);
  tile_->alpha = 0.6f;
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    tileElement_->anchoredPosition = {1500 - 37.3f * static_cast<float>(step), 300 + 11.6f * static_cast<float>(step)};
    app_.Step();
    const std::vector<Uint8> want = Expected(tile_, 0.6f);
    EXPECT_EQ(Off(want, Frame(fading_)), "");
  }
}

// A screen on an opaque paper fading over another (a cross-fade, the cover): the paper is
// filled translucent as a colour, and only what lies on it is copied into a layer and
// blended. The same pixels as the screen drawn opaque and blended whole; with nothing on
// the paper, no layer at all.
TEST_P(GpuLayer, AScreenOnOpaquePaperBlendsALayerOnlyWhereSomethingLiesOnThePaper) {
  panelElement_->SetShown(false);
  screenElement_->SetShown(true);
  const float a = GetParam().alpha;
  const auto& p = GetParam();
  const uint64_t window = static_cast<uint64_t>(p.windowW) * static_cast<uint64_t>(p.windowH);
  for (const bool card : {true, false}) {
    SCOPED_TRACE(card ? "a card on the paper" : "the paper alone");
    screenCard_->SetShown(card);
    app_.Step();
    const std::vector<Uint8> want = Expected(screen_, a);
    for (const float step : {1.0f, 0.5f}) {  // the first frame of the fade and a kept layer
      screen_->alpha = a * step;
      const std::vector<Uint8> stepWant = step == 1 ? want : Expected(screen_, a * step);
      screen_->alpha = a * step;
      const uint64_t blended = renderer_->layerPixelsBlended();
      EXPECT_EQ(Off(stepWant, Frame(fading_)), "");
      const uint64_t pixels = renderer_->layerPixelsBlended() - blended;
      if (card) {
        EXPECT_GT(pixels, 0u);
        EXPECT_LT(pixels, window / 4) << "the layer is about the card, not the screen";
      } else {
        EXPECT_EQ(pixels, 0u);
      }
    }
  }
  // Drawn whole (a renderer told not to split bases), the same frame blends the whole screen.
  screenCard_->SetShown(true);
  screen_->alpha = a;
  app_.Step();
  renderer_->solidBases = false;
  renderer_->layerParts = false;
  const std::vector<Uint8> want = Expected(screen_, a);
  screen_->alpha = a;
  const uint64_t blended = renderer_->layerPixelsBlended();
  EXPECT_EQ(Off(want, Frame(fading_)), "");
  const float scale = window_->CurrentLetterbox().scale;  // the screen's 1920 x 1080 in pixels
  EXPECT_GE(static_cast<double>(renderer_->layerPixelsBlended() - blended), 1920 * 1080 * scale * scale * 0.9);
}

// A layer cut by what its items reach (squares filled as one colour, squares blended from
// the image, squares left alone) against the same layer blended whole, by a renderer of its
// own, at the first frame of a fade and with the layer kept: the same pixels, to a step of
// rounding, and where the layer has opaque fills with nothing on them, fewer pixels blended.
TEST_P(GpuLayer, ALayerCutIntoPartsDrawsTheSamePixelsAsItsWholeImage) {
  SdlRenderer whole(window_->renderer(), &resources_, *fonts_, &log_);
  whole.layerParts = false;
  DrawList wholeList;
  struct Scene {
    const char* what;
    Element* shown;
    Panel* panel;
    bool word;            // the screen's card has its label
    bool fills;           // has squares that one opaque fill covers
    double blendedShare;  // the most of the whole image's pixels the cut one blends
  };
  const Scene scenes[] = {{"a panel on a translucent back", panelElement_, panel_, true, true, 1.0},
                          {"a screen on paper with a card", screenElement_, screen_, true, true, 0.9},
                          {"a screen on paper with a bare card", screenElement_, screen_, false, true, 0.7},
                          {"a tile with a translucent edge", tileElement_, tile_, true, false, 1.0}};
  const float a = GetParam().alpha;
  for (const Scene& sc : scenes) {
    SCOPED_TRACE(sc.what);
    for (Element* e : {panelElement_, screenElement_, tileElement_}) e->SetShown(e == sc.shown);
    screenWord_->SetShown(sc.word);
    app_.Step();
    for (const float alpha : {a, a * 0.5f}) {  // the layer's first frame, then kept
      sc.panel->alpha = alpha;
      const uint64_t blended = renderer_->layerPixelsBlended(), filled = renderer_->layerPixelsFilled();
      const uint64_t blendedWhole = whole.layerPixelsBlended();
      const std::vector<Uint8> got = Frame(fading_), want = Frame(wholeList, whole);
      ASSERT_EQ(got.size(), want.size());
      size_t off = 0;
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int{got[i]} - int{want[i]});
        off += d > kRounding, worst = std::max(worst, d);
      }
      EXPECT_EQ(off, 0u) << "bytes off by up to " << worst;
      const uint64_t cutBlended = renderer_->layerPixelsBlended() - blended;
      const uint64_t cutFilled = renderer_->layerPixelsFilled() - filled;
      const uint64_t wholeBlended = whole.layerPixelsBlended() - blendedWhole;
      EXPECT_GT(wholeBlended, 0u);
      EXPECT_LE(cutBlended + cutFilled, wholeBlended) << "parts overlap or reach past the layer";
      if (sc.fills) {
        EXPECT_GT(cutFilled, 0u);
      }
      EXPECT_LE(static_cast<double>(cutBlended), static_cast<double>(wholeBlended) * sc.blendedShare);
    }
    sc.panel->alpha = 1;
  }
  screenWord_->SetShown(true);
}

INSTANTIATE_TEST_SUITE_P(OpenGlEs2, GpuLayer,
                         ::testing::Values(GpuFadeCase{"half_faded_hd", 1280, 720, 0.5f},
                                           GpuFadeCase{"mostly_clear_small_window", 800, 600, 0.25f},
                                           GpuFadeCase{"nearly_opaque_odd_window", 1001, 777, 0.9f}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pt::sdl
