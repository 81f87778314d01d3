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
  Element* Add(Element* parent, const char* name, Rect r) { return Placed(parent, name, r); }
  Image* Fill(Element* parent, const char* name, Rect r, Color c, float radius = 0, float border = 0) {
    return PlacedFill(parent, name, r, c, radius, border);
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
  const uint64_t buffersBefore = renderer_->layerBuffersMade();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    panel_->alpha = s.alpha;
    card_->color = s.card;
    const std::vector<Uint8> got = Frame(fading_);
    EXPECT_EQ(renderer_->layersDrawn() - before, s.drawsLayer ? 1u : 0u);
    before = renderer_->layersDrawn();
    EXPECT_EQ(Off(s.want, got), "");
  }
  // The changed card is drawn again into the layer's own memory, not into a new buffer.
  EXPECT_EQ(renderer_->layerBuffersMade() - buffersBefore, 1u);
}

// A panel that faded in and fades out again (a screen that comes back) draws what its layer
// held: that layer is taken back undrawn while its memory is kept, and only while it holds
// the same drawing.
TEST_P(FadingPanel, TakesBackTheLayerOfAFadeThatEnded) {
  struct Step {
    const char* what;
    uint64_t ms;
    float alpha;
    Color card;
    uint64_t drawn, takenBack;
    std::vector<Uint8> want = {};
  };
  const float a = GetParam().alpha;
  const Color red{0.8f, 0.2f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 1};
  const uint64_t late = 10100 + SdlRenderer::kLayerIdleMs + 1;
  std::vector<Step> steps = {{"fading in", 10000, a, red, 1, 0},
                             {"shown", 10050, 1, red, 0, 0},
                             {"fading out: the same drawing", 10100, a, red, 0, 1},
                             {"shown, the card changed", 10150, 1, green, 0, 0},
                             {"fading out: another drawing", 10200, a, green, 1, 0},
                             {"shown", 10250, 1, green, 0, 0},
                             {"fading out after the memory went", late + 250, a, green, 1, 0}};
  for (Step& st : steps) {
    card_->color = st.card;
    st.want = Expected(st.alpha);
  }
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.ms > late) renderer_->ReleaseIdleLayers(late + 200);
    panel_->alpha = st.alpha;
    card_->color = st.card;
    const uint64_t drawn = renderer_->layersDrawn(), takenBack = renderer_->layersTakenBack();
    fading_.Collect(app_.engine());
    renderer_->BeginFrame(window_.CurrentLetterbox(), st.ms);
    fading_.Draw(*renderer_);
    renderer_->EndFrame();
    EXPECT_EQ(renderer_->layersDrawn() - drawn, st.drawn);
    EXPECT_EQ(renderer_->layersTakenBack() - takenBack, st.takenBack);
    EXPECT_EQ(Off(st.want, ReadRgb({0, 0, GetParam().windowW, GetParam().windowH})), "");
  }
}

// A fade's memory (the layer's target and pixels) waits a moment for the next fade, then
// goes, whether frames are drawn meanwhile or the loop only idles.
TEST_P(FadingPanel, KeepsAFadesMemoryForAMomentOnly) {
  auto frameAt = [&](uint64_t ms) {
    fading_.Collect(app_.engine());
    renderer_->BeginFrame(window_.CurrentLetterbox(), ms);
    fading_.Draw(*renderer_);
    renderer_->EndFrame();
  };
  panel_->alpha = GetParam().alpha;
  frameAt(10000);
  EXPECT_EQ(renderer_->layerBytesKept(), 0u) << "the layer is in use";
  panel_->alpha = 1;  // the fade is over
  frameAt(10100);
  const size_t window = static_cast<size_t>(GetParam().windowW) * static_cast<size_t>(GetParam().windowH) * 4;
  EXPECT_GE(renderer_->layerBytesKept(), window);
  renderer_->ReleaseIdleLayers(10100 + SdlRenderer::kLayerIdleMs / 2);
  EXPECT_GE(renderer_->layerBytesKept(), window);
  renderer_->ReleaseIdleLayers(10100 + SdlRenderer::kLayerIdleMs + 1);
  EXPECT_EQ(renderer_->layerBytesKept(), 0u);
  // And a fade that follows reuses nothing stale: it still blends right.
  panel_->alpha = GetParam().alpha;
  const std::vector<Uint8> want = Expected(GetParam().alpha);
  EXPECT_EQ(Off(want, Frame(fading_)), "");
}

INSTANTIATE_TEST_SUITE_P(SoftwareRenderer, FadingPanel,
                         ::testing::Values(FadeCase{"half_faded_hd", 1280, 720, 0.5f},
                                           FadeCase{"mostly_clear_small_window", 800, 600, 0.25f},
                                           FadeCase{"nearly_opaque_odd_window", 1001, 777, 0.9f}),
                         [](const auto& param) { return std::string(param.param.name); });

// Bytes that differ between two reads of the window (all of them when the sizes differ).
size_t DifferentBytes(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A panel on paper of its own (an opaque square fill first, under everything else in it):
// the renderer keeps the paper as one colour and reads back only what lies over it. The
// window must come out byte for byte as when the whole panel is drawn into its layer.
struct BaseCase {
  const char* name;
  int windowW, windowH;
  Rect paper;        // the panel's own fill
  bool children;     // cards and a label on it, one reaching past the paper
  bool shade = false;  // and a translucent fill over the whole canvas, which darkens the bars too
};
void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class PanelOnItsOwnPaper : public SdlWindowTest, public ::testing::WithParamInterface<BaseCase> {
 protected:
  PanelOnItsOwnPaper() : SdlWindowTest(GetParam().windowW, GetParam().windowH) {
    Renderer();
    Element* root = app_.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    Place(root, "under", {0, 0, 1920, 1080})->AddComponent<Image>()->color = {0.2f, 0.5f, 0.8f, 1};
    for (int i = 0; i < 20; ++i)
      Place(root, "stripe", {static_cast<float>(i * 100), 0, 40, 1080})->AddComponent<Image>()->color = {0.9f, 0.3f, 0.2f, 1};
    const Rect& p = GetParam().paper;
    panel_ = Place(root, "panel", p);
    panel_->AddComponent<Image>()->color = {0.953f, 0.918f, 0.827f, 1};
    alpha_ = panel_->AddComponent<Panel>();
    if (GetParam().children) {
      auto* card = Place(panel_, "card", {p.w * 0.2f, p.h * 0.2f, p.w * 0.4f, p.h * 0.3f})->AddComponent<Image>();
      card->color = {0.8f, 0.2f, 0.1f, 1};
      card->cornerRadius = 24;
      auto* glass = Place(panel_, "glass", {p.w * 0.5f, p.h * 0.4f, p.w * 0.3f, p.h * 0.3f})->AddComponent<Image>();
      glass->color = {0.1f, 0.3f, 0.8f, 0.5f};
      glass->cornerRadius = 16;
      Place(panel_, "past", {p.w - 100, p.h * 0.45f, 300, 100})->AddComponent<Image>()->color = {0.2f, 0.7f, 0.3f, 1};
      auto* l = Place(panel_, "title", {p.w * 0.3f, p.h * 0.55f, p.w * 0.4f, 120})->AddComponent<Label>();
      l->text = "詩句拼圖 Poem Tiles";
      l->fontSize = 72;
      l->color = {0.1f, 0.1f, 0.1f, 1};
    }
    if (GetParam().shade)
      Place(panel_, "shade", {-p.x, -p.y, 1920, 1080})->AddComponent<Image>()->color = {0, 0, 0, 0.4f};
    app_.Step();
  }
  Element* Place(Element* parent, const char* name, Rect r) { return Placed(parent, name, r); }
  // The window after a frame, and in read the layer pixels read back for it.
  std::vector<Uint8> Frame(bool solidBases, uint64_t* read = nullptr) {
    renderer_->DropCaches();  // no layer kept from the other way of drawing
    renderer_->solidBases = solidBases;
    DrawList list;
    list.Collect(app_.engine());
    const uint64_t before = renderer_->layerPixelsRead();
    renderer_->BeginFrame(window_.CurrentLetterbox());
    list.Draw(*renderer_);
    renderer_->EndFrame();
    if (read) *read = renderer_->layerPixelsRead() - before;
    return ReadRgb({0, 0, GetParam().windowW, GetParam().windowH});
  }

  HeadlessApp app_;
  Element* panel_ = nullptr;
  Panel* alpha_ = nullptr;
};

TEST_P(PanelOnItsOwnPaper, BlendsTheSamePixelsAsThePanelDrawnWhole) {
  for (float alpha : {0.02f, 0.37f, 0.5f, 0.98f}) {
    SCOPED_TRACE(alpha);
    alpha_->alpha = alpha;
    uint64_t wholeRead = 0, basedRead = 0;
    const std::vector<Uint8> whole = Frame(false, &wholeRead);
    const std::vector<Uint8> based = Frame(true, &basedRead);
    EXPECT_EQ(DifferentBytes(whole, based), 0u);
    // The paper itself is never read back: only what lies over it, or nothing at all.
    EXPECT_GT(wholeRead, 0u);
    if (GetParam().shade) {
      EXPECT_EQ(basedRead, wholeRead);  // drawn whole: the shade reaches past what a base keeps
    } else if (GetParam().children) {
      EXPECT_GT(basedRead, 0u);
      EXPECT_LT(basedRead, wholeRead * 3 / 4);
    } else {
      EXPECT_EQ(basedRead, 0u);
    }
  }
  // The fade shows: the panel drawn opaque is another picture.
  alpha_->alpha = 0.5f;
  const std::vector<Uint8> faded = Frame(true);
  alpha_->alpha = 1;
  EXPECT_GT(DifferentBytes(faded, Frame(true)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SoftwareRenderer, PanelOnItsOwnPaper,
    ::testing::Values(BaseCase{"cover_over_the_canvas_hd", 1280, 720, {0, 0, 1920, 1080}, true},
                      BaseCase{"cover_with_bars_odd_window", 1001, 777, {0, 0, 1920, 1080}, true},
                      BaseCase{"card_off_pixel_edges", 1001, 777, {200.3f, 150.7f, 1200.5f, 750.2f}, true},
                      BaseCase{"paper_alone", 800, 600, {100, 100, 1500, 800}, false},
                      BaseCase{"reaching_past_the_canvas", 1280, 720, {-100, -50, 2200, 1200}, true},
                      BaseCase{"shade_on_the_paper_with_bars", 1001, 777, {0, 0, 1920, 1080}, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Layers that fade together, as when a game starts: a cover on its own paper fading out
// over the board fading in, and the waiting card over the cover at the cover's alpha. The
// renderer blends them into the window in one pass, a layer's stretches of one colour as
// that colour. The window must come out byte for byte as when each layer is blended on its
// own, pixel by pixel; a fill drawn between two layers (not in one) must land between them.
struct TogetherCase {
  const char* name;
  int windowW, windowH;
  bool fillBetween;
};
void PrintTo(const TogetherCase& c, std::ostream* os) { *os << c.name; }

class LayersFadingTogether : public SdlWindowTest, public ::testing::WithParamInterface<TogetherCase> {
 protected:
  LayersFadingTogether() : SdlWindowTest(GetParam().windowW, GetParam().windowH) {
    Renderer();
    Element* root = app_.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    const Color paper{0.953f, 0.918f, 0.827f, 1};
    PlacedFill(root, "paper", {0, 0, 1920, 1080}, paper);
    for (int i = 0; i < 24; ++i)
      PlacedFill(root, "stripe", {static_cast<float>(i * 80), 0, 30, 1080}, {0.3f, 0.5f, 0.7f, 1});
    Element* board = Placed(root, "board", {0, 0, 1920, 1080});
    board_ = board->AddComponent<Panel>();
    PlacedFill(board, "answers", {100, 480, 1300, 420}, {0.99f, 0.97f, 0.92f, 1}, 24);
    Text(board, {160, 640, 1100, 140}, "床前明月光 Moonlight", 96);
    PlacedFill(board, "tiles", {100, 120, 1300, 240}, {0.99f, 0.97f, 0.92f, 1}, 24);
    PlacedFill(board, "glass", {1480, 100, 380, 820}, {0.2f, 0.3f, 0.6f, 0.45f}, 16);
    PlacedFill(board, "rim", {1500, 950, 300, 100}, {0.4f, 0.2f, 0.1f, 1}, 12, 5);
    if (GetParam().fillBetween) PlacedFill(root, "between", {1300, 300, 400, 500}, {0.8f, 0.2f, 0.1f, 1});
    Element* cover = Placed(root, "cover", {0, 0, 1920, 1080});
    cover->AddComponent<Image>()->color = paper;
    cover_ = cover->AddComponent<Panel>();
    Text(cover, {510, 600, 900, 150}, "詩句拼圖 Poem Tiles", 120);
    PlacedFill(cover, "seal", {1420, 600, 110, 110}, {0.78f, 0.25f, 0.18f, 1}, 12);
    Element* wait = Placed(root, "wait", {0, 0, 1920, 1080});
    wait_ = wait->AddComponent<Panel>();
    PlacedFill(wait, "card", {280, 130, 1360, 820}, {1, 0.99f, 0.96f, 1}, 24);
    Text(wait, {360, 700, 1200, 120}, "靜夜思", 110);
    PlacedFill(wait, "start", {770, 180, 380, 110}, {0.78f, 0.25f, 0.18f, 1}, 20);
    app_.Step();
  }
  void Text(Element* parent, Rect r, const char* text, float size) {
    auto* l = Placed(parent, "text", r)->AddComponent<Label>();
    l->text = text;
    l->fontSize = size;
    l->color = {0.1f, 0.1f, 0.1f, 1};
  }
  void Fade(float boardAlpha) {
    board_->alpha = boardAlpha;
    cover_->alpha = wait_->alpha = 1 - boardAlpha;
  }
  // The window after a frame at boardAlpha, drawn with the layers made in a frame before
  // it at another alpha (as a fade goes on), and the passes that blended them.
  std::vector<Uint8> Frame(bool quick, float boardAlpha, uint64_t& passes) {
    renderer_->DropCaches();
    renderer_->quickBlends = quick;
    DrawList list;
    for (float a : {boardAlpha * 0.5f + 0.01f, boardAlpha}) {
      Fade(a);
      list.Collect(app_.engine());
      passes = renderer_->windowBlendPasses();
      renderer_->BeginFrame(window_.CurrentLetterbox());
      list.Draw(*renderer_);
      renderer_->EndFrame();
      passes = renderer_->windowBlendPasses() - passes;
    }
    return ReadRgb({0, 0, GetParam().windowW, GetParam().windowH});
  }

  HeadlessApp app_;
  Panel *board_ = nullptr, *cover_ = nullptr, *wait_ = nullptr;
};

TEST_P(LayersFadingTogether, BlendTheBytesOfEachLayerBlendedOnItsOwn) {
  std::vector<Uint8> last;
  for (float alpha : {0.04f, 0.37f, 0.5f, 0.96f}) {
    SCOPED_TRACE(alpha);
    uint64_t plainPasses = 0, quickPasses = 0;
    const std::vector<Uint8> plain = Frame(false, alpha, plainPasses);
    const std::vector<Uint8> quick = Frame(true, alpha, quickPasses);
    EXPECT_EQ(DifferentBytes(plain, quick), 0u);
    EXPECT_EQ(plainPasses, 3u);
    EXPECT_EQ(quickPasses, GetParam().fillBetween ? 2u : 1u);
    if (!last.empty()) {
      EXPECT_GT(DifferentBytes(last, quick), 0u) << "the fade shows";
    }
    last = quick;
  }
}

INSTANTIATE_TEST_SUITE_P(SoftwareRenderer, LayersFadingTogether,
                         ::testing::Values(TogetherCase{"hd_window", 1280, 720, false},
                                           TogetherCase{"odd_window_with_bars", 1001, 777, false},
                                           TogetherCase{"full_hd_a_fill_between", 1920, 1080, true},
                                           TogetherCase{"small_window_a_fill_between", 640, 480, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pt::sdl
