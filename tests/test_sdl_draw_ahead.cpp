// Layers drawn ahead, between frames, for the fades that come next, under SDL's software
// renderer. The frame a fade starts in blends the layer made ahead instead of drawing the
// panel's items, and comes out byte for byte as the same frame drawn with nothing made
// ahead. Drawing ahead leaves the window as it was, makes a layer once while it is asked
// for, makes it again when the panel changed, and lets it go when no panel asks for it.
// The same in the real game at the frames play starts in: one player's Start, and two
// players' second Ready.
#include <gtest/gtest.h>

#include <SDL.h>

#include <ostream>
#include <string>
#include <vector>

#include "game_boot.h"
#include "platform/render.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

// "" when the two frames are the same bytes, else how many differ and where the first is.
std::string Differ(const std::vector<Uint8>& want, const std::vector<Uint8>& got, int width) {
  if (want.size() != got.size()) return "sizes differ";
  size_t n = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i] && n++ == 0) first = i;
  if (n == 0) return "";
  const size_t px = first / 3, w = static_cast<size_t>(width);
  return std::to_string(n) + " bytes differ, the first at (" + std::to_string(px % w) + ", " + std::to_string(px / w) + ")";
}

// Draws frames as the app does: a frame that draws nothing new is skipped, and then the
// layers marked for the fades to come are drawn ahead, one at a time.
class AheadWindow : public SdlWindowTest {
 protected:
  AheadWindow(int w, int h) : SdlWindowTest(w, h), w_(w), h_(h) { Renderer(); }

  std::vector<Uint8> Pixels() const { return ReadRgb({0, 0, w_, h_}); }
  // A whole frame of the scene as it stands.
  std::vector<Uint8> Frame() {
    live_.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit());
    live_.Draw(*renderer_);
    renderer_->EndFrame();
    return Pixels();
  }
  // Rounds of drawing ahead, as frames that draw nothing run them.
  void Ahead(int rounds = 1) {
    for (int i = 0; i < rounds; ++i) ahead_.DrawAhead(app_.engine(), *renderer_, 1);
  }
  // The frame as it stands again, with every kept layer and cache let go first.
  std::vector<Uint8> FrameFromNothing() {
    renderer_->DropCaches();
    reference_.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit());
    reference_.Draw(*renderer_);
    renderer_->EndFrame();
    return Pixels();
  }

  int w_, h_;
  HeadlessApp app_;
  DrawList live_, reference_, ahead_;
};

// ---------------------------------------------------------------- a panel of its own

struct PanelCase {
  const char* name;
  bool shown;       // the fade to come is a fade-out (else the hidden panel fades in)
  bool changed;     // a child of the panel changes after its layer was drawn ahead
  float alpha;      // the panel's alpha in the fade's first frame
};
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelAhead : public AheadWindow, public ::testing::WithParamInterface<PanelCase> {
 protected:
  PanelAhead() : AheadWindow(1280, 720) {
    Element* root = app_.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    PlacedFill(root, "paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
    for (int i = 0; i < 27; ++i) PlacedFill(root, "stripe", {0, static_cast<float>(i * 40), 1920, 20}, {0.2f, 0.6f, 0.9f, 1});
    panelElement_ = Placed(root, "panel", {200, 150, 1200, 750});
    panel_ = panelElement_->AddComponent<Panel>();
    PlacedFill(panelElement_, "back", {0, 0, 1200, 750}, {0.85f, 0.8f, 0.7f, 0.6f}, 30);
    card_ = PlacedFill(panelElement_, "card", {80, 80, 500, 400}, {0.8f, 0.2f, 0.1f, 1}, 24);
    PlacedFill(panelElement_, "shade", {300, 150, 700, 300}, {0, 0, 0, 0.4f}, 16);
    // A row laid out by the layout pass: hidden, its tiles stand where they were made
    // until the pass places them.
    Element* row = Placed(panelElement_, "row", {100, 520, 1000, 160});
    auto* g = row->AddComponent<LayoutGroup>();
    g->direction = LayoutGroup::Direction::Horizontal;
    g->spacing = 20;
    for (const char* ch : {"春", "眠", "不", "覺", "曉"}) {
      Element* tile = Placed(row, "tile", {0, 0, 140, 140});
      tile->AddComponent<Image>()->color = {0.99f, 0.97f, 0.93f, 1};
      auto* l = tile->AddComponent<Label>();
      l->text = ch;
      l->fontSize = 90;
      l->color = {0.1f, 0.1f, 0.1f, 1};
    }
    panelElement_->SetShown(GetParam().shown);
    app_.Step();
  }
  Element* panelElement_ = nullptr;
  Panel* panel_ = nullptr;
  Image* card_ = nullptr;
};

TEST_P(PanelAhead, TheFadesFirstFrameIsTheFrameDrawnWithNothingAhead) {
  const PanelCase& c = GetParam();
  const std::vector<Uint8> before = Frame();
  panel_->drawAhead = true;
  const uint64_t ahead0 = renderer_->layersDrawnAhead();
  Ahead();
  EXPECT_EQ(renderer_->layersDrawnAhead() - ahead0, 1u);
  EXPECT_EQ(Differ(before, Pixels(), w_), "") << "drawing ahead showed in the window";
  Ahead(3);
  EXPECT_EQ(renderer_->layersDrawnAhead() - ahead0, 1u) << "a layer held is not drawn again";
  if (c.changed) card_->color = {0.1f, 0.8f, 0.2f, 1};
  // The fade's first frame.
  panelElement_->SetShown(true);
  panel_->alpha = c.alpha;
  app_.Step();
  const uint64_t drawn = renderer_->layersDrawn(), taken = renderer_->layersTakenAhead();
  const std::vector<Uint8> got = Frame();
  EXPECT_EQ(renderer_->layersTakenAhead() - taken, c.changed ? 0u : 1u);
  EXPECT_EQ(renderer_->layersDrawn() - drawn, c.changed ? 1u : 0u);
  EXPECT_EQ(Differ(FrameFromNothing(), got, w_), "");
}

TEST_P(PanelAhead, LetsGoOfALayerNoPanelAsksFor) {
  Frame();
  panel_->drawAhead = true;
  Ahead();
  EXPECT_GT(renderer_->layerBytesKept(), 0u);
  renderer_->ReleaseIdleLayers(1000000);
  EXPECT_GT(renderer_->layerBytesKept(), 0u) << "kept while the panel asks, however long that is";
  panel_->drawAhead = false;
  Ahead();
  renderer_->ReleaseIdleLayers(2000000);
  EXPECT_EQ(renderer_->layerBytesKept(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SoftwareRenderer, PanelAhead,
                         ::testing::Values(PanelCase{"HiddenPanelFadingIn", false, false, 0.02f},
                                           PanelCase{"ShownPanelFadingOut", true, false, 0.98f},
                                           PanelCase{"HiddenPanelChangedAfterwards", false, true, 0.3f},
                                           PanelCase{"ShownPanelChangedAfterwards", true, true, 0.7f}),
                         [](const ::testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the game

struct StartCase {
  const char* name;
  bool two;
  Lng lng;
  int windowW, windowH;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class PlayStartsAhead : public AheadWindow, public ::testing::WithParamInterface<StartCase> {
 protected:
  PlayStartsAhead() : AheadWindow(GetParam().windowW, GetParam().windowH) {}
  static constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
  GameController& gc() { return *GameController::instate; }
};

// The frame play starts in shows the waiting card (or the introduction) and the cover
// going and the board coming, every one of them from a layer drawn while the player read
// the card; it is the same frame as one drawn with nothing made ahead.
TEST_P(PlayStartsAhead, FromLayersDrawnWhileTheCardWaitedAndTheSameBytesAsWithout) {
  const StartCase& c = GetParam();
  fixtures::AddThemes(app_.resources, {kSpring}, {kSpring});
  BootGameScene(app_, {c.two ? "GameMultiPlay" : "Game", 0, 0, kLevelHard, false, 0}, c.lng);
  app_.Step();
  app_.RunFor(4);  // set-up, its pause and the card's fade
  ASSERT_EQ(gc().nowState, c.two ? GameState::Intro : GameState::Wait);
  Frame();
  const uint64_t ahead0 = renderer_->layersDrawnAhead();
  Ahead(4);
  EXPECT_GE(renderer_->layersDrawnAhead() - ahead0, 1u);
  if (c.two) {
    // The first Ready changes its button; the look the introduction fades out with, both
    // pressed, was drawn ahead already.
    ASSERT_EQ(gc().readyBtns.size(), 2u);
    gc().OnStart2(gc().readyBtns[0]);
    app_.Step();
    Frame();
    const uint64_t ahead1 = renderer_->layersDrawnAhead();
    Ahead(2);
    EXPECT_EQ(renderer_->layersDrawnAhead() - ahead1, 0u);
    gc().OnStart2(gc().readyBtns[1]);
  } else {
    gc().OnStart();
  }
  app_.Step();
  ASSERT_EQ(gc().nowState, c.two ? GameState::Ready : GameState::Start);
  const uint64_t drawn = renderer_->layersDrawn(), taken = renderer_->layersTakenAhead();
  const std::vector<Uint8> got = Frame();
  EXPECT_EQ(renderer_->layersDrawn() - drawn, 0u) << "a layer was drawn in the frame play starts in";
  EXPECT_EQ(renderer_->layersTakenAhead() - taken, c.two ? 2u : 3u);
  EXPECT_EQ(Differ(FrameFromNothing(), got, c.windowW), "");
}

INSTANTIATE_TEST_SUITE_P(
    Game, PlayStartsAhead,
    ::testing::Values(StartCase{"OnePlayerChineseSmall", false, Lng::Chs, 800, 600},
                      StartCase{"OnePlayerEnglishLarge", false, Lng::Eng, 1920, 1080},
                      StartCase{"TwoPlayersChineseLarge", true, Lng::Chs, 1920, 1080},
                      StartCase{"TwoPlayersEnglishSmall", true, Lng::Eng, 800, 600}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pt::sdl
