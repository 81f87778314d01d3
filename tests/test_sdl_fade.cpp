// A fading panel under SDL's software renderer: its subtree is blended as one layer, so
// every pixel is the panel drawn opaque blended over what lies under it by the panel's
// alpha (children overlapping each other included), and the layer is drawn again when
// a child changes, not while only the alpha does.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/render.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

struct FadeCase {
  const char* name;
  int windowW, windowH;
  float alpha;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

// Blending through an 8-bit layer rounds three times more than blending each item does
// (premultiplied, divided back, alpha scaled), and translucent items in it compound that.
constexpr int kTolerance = 5;

class FadingPanel : public SdlWindowTest, public ::testing::WithParamInterface<FadeCase> {
 protected:
  FadingPanel() : SdlWindowTest(GetParam().windowW, GetParam().windowH) {
    Renderer();
    BuildScene();
  }
  Element* Add(Element* parent, const char* name, Rect r) {
    Element* e = parent->CreateChild(name);
    e->anchor = e->pivot = {0, 0};
    e->anchoredPosition = {r.x, r.y};
    e->size = {r.w, r.h};
    return e;
  }
  Image* Fill(Element* parent, const char* name, Rect r, Color c, float radius = 0, float border = 0) {
    auto* img = Add(parent, name, r)->AddComponent<Image>();
    img->color = c;
    img->cornerRadius = radius;
    img->border = border;
    return img;
  }
  // Striped paper, and on it a panel holding two overlapping cards, a translucent shade
  // over both, a frame, a card reaching past the panel's own rectangle and a label.
  void BuildScene() {
    Element* root = app_.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    Fill(root, "paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
    for (int i = 0; i < 27; ++i)
      Fill(root, "stripe", {0, static_cast<float>(i * 40), 1920, 20}, {0.2f, 0.6f, 0.9f, 1});
    panelElement_ = Add(root, "panel", {200, 150, 1200, 750});
    panel_ = panelElement_->AddComponent<Panel>();
    Fill(panelElement_, "back", {0, 0, 1200, 750}, {0.85f, 0.8f, 0.7f, 0.6f}, 30);
    card_ = Fill(panelElement_, "card", {80, 80, 500, 400}, {0.8f, 0.2f, 0.1f, 1}, 24);
    Fill(panelElement_, "over", {400, 250, 500, 400}, {0.1f, 0.3f, 0.8f, 1}, 24);
    Fill(panelElement_, "shade", {300, 150, 700, 300}, {0, 0, 0, 0.4f}, 16);
    Fill(panelElement_, "rim", {850, 60, 300, 200}, {0.4f, 0.2f, 0.1f, 1}, 16, 6);
    Fill(panelElement_, "beyond", {1000, 500, 600, 300}, {0.2f, 0.7f, 0.3f, 1}, 20);
    Element* t = Add(panelElement_, "title", {100, 500, 800, 160});
    auto* l = t->AddComponent<Label>();
    l->text = "春眠不覺曉 Spring";
    l->fontSize = 100;
    l->color = {0.1f, 0.1f, 0.1f, 1};
    app_.Step();
  }
  std::vector<Uint8> Frame(DrawList& list) {
    list.Collect(app_.engine());
    renderer_->BeginFrame(window_.CurrentLetterbox());
    list.Draw(*renderer_);
    renderer_->EndFrame();
    return ReadRgb({0, 0, GetParam().windowW, GetParam().windowH});
  }
  // What a pixel of the panel at alpha should be: under + (opaque - under) * alpha.
  std::vector<Uint8> Expected(float alpha) {
    const float was = panel_->alpha;
    panel_->alpha = 1;
    const std::vector<Uint8> opaque = Frame(reference_);
    panelElement_->SetShown(false);
    const std::vector<Uint8> under = Frame(reference_);
    panelElement_->SetShown(true);
    panel_->alpha = was;
    std::vector<Uint8> out(opaque.size());
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<Uint8>(std::lround(under[i] + (opaque[i] - under[i]) * alpha));
    return out;
  }
  // "" when every byte is within the tolerance, else how many are not and the first.
  std::string Off(const std::vector<Uint8>& want, const std::vector<Uint8>& got) const {
    if (want.size() != got.size()) return "sizes differ";
    size_t n = 0, first = 0;
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      const int d = std::abs(int{want[i]} - int{got[i]});
      if (d <= kTolerance) continue;
      if (n++ == 0) first = i;
      worst = std::max(worst, d);
    }
    if (n == 0) return "";
    const size_t px = first / 3, w = static_cast<size_t>(GetParam().windowW);
    return std::to_string(n) + " bytes off by up to " + std::to_string(worst) + ", first at (" +
           std::to_string(px % w) + ", " + std::to_string(px / w) + ")";
  }

  HeadlessApp app_;
  Element* panelElement_ = nullptr;
  Panel* panel_ = nullptr;
  Image* card_ = nullptr;
  DrawList fading_, reference_;
};

TEST_P(FadingPanel, BlendsThePanelDrawnOpaqueOverWhatLiesUnderIt) {
  panel_->alpha = GetParam().alpha;
  const std::vector<Uint8> want = Expected(GetParam().alpha);
  const std::vector<Uint8> got = Frame(fading_);
  EXPECT_EQ(Off(want, got), "");
  panel_->alpha = 1;
  EXPECT_NE(Off(want, Frame(reference_)), "") << "the fade would not show";
}

TEST_P(FadingPanel, DrawsTheLayerAgainWhenAChildChangesAndOnlyThen) {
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
  // The references first: a frame without the group lets its layer go.
  for (Step& s : steps) {
    card_->color = s.card;
    s.want = Expected(s.alpha);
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
}

INSTANTIATE_TEST_SUITE_P(SoftwareRenderer, FadingPanel,
                         ::testing::Values(FadeCase{"half_faded_hd", 1280, 720, 0.5f},
                                           FadeCase{"mostly_clear_small_window", 800, 600, 0.25f},
                                           FadeCase{"nearly_opaque_odd_window", 1001, 777, 0.9f}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pt::sdl
