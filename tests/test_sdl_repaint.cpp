// Frames that repaint only where the drawing changed, under SDL's software renderer: after
// each kind of change the window comes out byte for byte as when the whole frame is drawn,
// and the part repainted stays small where the change is small. The same in the real
// two-player game, where a finished board stands still under its cover while the other
// plays, until it changes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game_boot.h"
#include "platform/render.h"
#include "platform/scroll_view.h"
#include "sdl_fixture.h"

namespace pt::sdl {
namespace {

Label* Text(Element* parent, const char* name, Rect r, const char* text, float size) {
  auto* l = Placed(parent, name, r)->AddComponent<Label>();
  l->text = text;
  l->fontSize = size;
  l->color = {0.15f, 0.1f, 0.05f, 1};
  return l;
}

// What the cases change: striped paper, a board card with tiles (a rounded fill with a
// character on it), a clock, a list clipped to its box, a translucent panel, and a shade
// over everything that starts hidden.
struct Scene {
  Element* root = nullptr;
  std::vector<Element*> tiles;
  Label* clock = nullptr;
  Element* list = nullptr;  // the clipped list's content
  Element* fading = nullptr;
  Panel* fade = nullptr;
  Element* shade = nullptr;
  Element* board = nullptr;
};

struct RepaintCase {
  const char* name;
  int windowW, windowH;
  std::function<void(Scene&)> before;  // the state the last whole frame shows
  std::function<void(Scene&)> change;
  float maxShare;  // of the canvas the repainted parts may cover
};
void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }

void Nothing(Scene&) {}

class RepaintsWhatChanged : public SdlWindowTest, public ::testing::WithParamInterface<RepaintCase> {
 protected:
  RepaintsWhatChanged() : SdlWindowTest(GetParam().windowW, GetParam().windowH) {
    Renderer();
    Build();
  }

  void Build() {
    Scene& s = scene_;
    s.root = app_.engine().CreateRoot("canvas");
    s.root->size = {kDesignWidth, kDesignHeight};
    s.root->AddComponent<Canvas>();
    PlacedFill(s.root, "paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
    for (int i = 0; i < 27; ++i)
      PlacedFill(s.root, "stripe", {0, static_cast<float>(i * 40) + 0.5f, 1920, 17}, {0.8f, 0.85f, 0.9f, 1});
    s.board = Placed(s.root, "board", {60, 100, 900, 800});
    PlacedFill(s.board, "card", {0, 0, 900, 800}, {1, 0.98f, 0.94f, 1}, 24);
    const char* chars[] = {"春", "眠", "不", "覺", "曉"};
    for (int i = 0; i < 5; ++i) {
      Image* tile = PlacedFill(s.board, "tile", {40.5f + static_cast<float>(i) * 170, 500, 150, 150}, {0.98f, 0.9f, 0.7f, 1}, 16);
      Text(tile->element(), "char", {0, 0, 150, 150}, chars[i], 110);
      s.tiles.push_back(tile->element());
    }
    s.clock = Text(s.root, "clock", {1500, 960, 260, 80}, "00:41", 56);
    Element* view = Placed(s.root, "list", {1100, 150, 700, 500});
    view->AddComponent<ScrollView>();
    PlacedFill(view, "back", {0, 0, 700, 500}, {0.9f, 0.88f, 0.8f, 1});
    s.list = Placed(view, "content", {0, -200, 700, 900});
    for (int i = 0; i < 6; ++i)
      Text(s.list, "row", {20, static_cast<float>(i) * 150, 660, 130}, "處處聞啼鳥 Birds everywhere", 60);
    s.fading = Placed(s.root, "fading", {1150, 700, 600, 220});
    s.fade = s.fading->AddComponent<Panel>();
    s.fade->alpha = 0.5f;
    PlacedFill(s.fading, "note", {0, 0, 600, 220}, {0.7f, 0.2f, 0.1f, 1}, 30);
    Text(s.fading, "noteText", {0, 0, 600, 220}, "完成！ Done!", 80);
    s.shade = Placed(s.root, "shade", {0, 0, 1920, 1080});
    PlacedFill(s.shade, "veil", {0, 0, 1920, 1080}, {0.1f, 0.05f, 0, 0.4f});
    s.shade->SetShown(false);
  }

  // Collects the scene into list and draws it, whole or (part) only where it changed;
  // returns the window's pixels and whether only parts were painted.
  std::vector<Uint8> Frame(DrawList& list, bool part, bool* painted = nullptr) {
    app_.Step();
    list.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit());
    const bool parts = part ? list.DrawChanged(*renderer_) : (list.Draw(*renderer_), false);
    renderer_->EndFrame();
    if (painted) *painted = parts;
    return ReadRgb({0, 0, GetParam().windowW, GetParam().windowH});
  }

  float DamageShare(const DrawList& list) const {
    float area = 0;
    const Rect canvas{0, 0, kDesignWidth, kDesignHeight};
    for (const Rect& r : list.Damage().value_or(std::vector<Rect>{})) area += Intersect(r, canvas).w * Intersect(r, canvas).h;
    return area / (canvas.w * canvas.h);
  }

  std::string Difference(const std::vector<Uint8>& want, const std::vector<Uint8>& got) const {
    if (want.size() != got.size()) return "sizes differ";
    size_t first = want.size(), n = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != got[i]) {
        if (n++ == 0) first = i;
      }
    if (n == 0) return "";
    const size_t px = first / 3, w = static_cast<size_t>(GetParam().windowW);
    return std::to_string(n) + " bytes differ, first at (" + std::to_string(px % w) + ", " + std::to_string(px / w) + ")";
  }

  HeadlessApp app_;
  Scene scene_;
  DrawList live_, whole_;
};

TEST_P(RepaintsWhatChanged, LeavesTheWindowAsAWholeFrameWould) {
  const RepaintCase& c = GetParam();
  c.before(scene_);
  const std::vector<Uint8> shown = Frame(live_, false);
  c.change(scene_);
  bool painted = false;
  const std::vector<Uint8> got = Frame(live_, true, &painted);
  EXPECT_TRUE(painted) << "the whole frame was drawn";
  ASSERT_TRUE(live_.Damage().has_value());
  EXPECT_LE(DamageShare(live_), c.maxShare);
  const std::vector<Uint8> want = Frame(whole_, false);
  ASSERT_NE(Difference(shown, want), "") << "the change does not show";
  EXPECT_EQ(Difference(want, got), "");
}

// Two changes in a row, each repainted over the last: what the first repaint left must
// hold for the second (the tile lands back where it was).
TEST_P(RepaintsWhatChanged, RepaintsOverARepaintedFrame) {
  const RepaintCase& c = GetParam();
  c.before(scene_);
  Frame(live_, false);
  const Vec2 home = scene_.tiles[1]->anchoredPosition;
  scene_.tiles[1]->anchoredPosition = {home.x + 37, home.y - 211};
  Frame(live_, true);
  c.change(scene_);
  Frame(live_, true);
  scene_.tiles[1]->anchoredPosition = home;
  const std::vector<Uint8> got = Frame(live_, true);
  EXPECT_EQ(Difference(Frame(whole_, false), got), "");
}

INSTANTIATE_TEST_SUITE_P(
    SoftwareRenderer, RepaintsWhatChanged,
    ::testing::Values(
        RepaintCase{"tile_dragged_across_the_board", 1280, 720, Nothing,
                    [](Scene& s) { s.tiles[2]->anchoredPosition = {s.tiles[2]->anchoredPosition.x + 95.3f, 180.7f}; },
                    0.2f},
        RepaintCase{"clock_text_changed", 1280, 720, Nothing, [](Scene& s) { s.clock->text = "00:42"; }, 0.05f},
        RepaintCase{"clock_changed_under_a_shade_letterboxed", 1001, 777, [](Scene& s) { s.shade->SetShown(true); },
                    [](Scene& s) { s.clock->text = "01:07"; }, 0.05f},
        RepaintCase{"tile_recoloured", 1001, 777, Nothing,
                    [](Scene& s) { s.tiles[4]->GetComponent<Image>()->color = {0.3f, 0.5f, 0.9f, 1}; }, 0.04f},
        RepaintCase{"tile_hidden", 1280, 720, Nothing, [](Scene& s) { s.tiles[0]->SetShown(false); }, 0.08f},
        RepaintCase{"tile_shown", 1280, 720, [](Scene& s) { s.tiles[3]->SetShown(false); },
                    [](Scene& s) { s.tiles[3]->SetShown(true); }, 0.08f},
        RepaintCase{"list_scrolled_inside_its_clip", 1280, 720, Nothing,
                    [](Scene& s) { s.list->anchoredPosition = {0, -133}; }, 0.35f},
        RepaintCase{"translucent_panel_fading", 1001, 777, Nothing, [](Scene& s) { s.fade->alpha = 0.3f; }, 0.2f},
        RepaintCase{"translucent_panel_moving_over_the_list", 1280, 720, Nothing,
                    [](Scene& s) { s.fading->anchoredPosition = {1100, 420}; }, 0.3f},
        RepaintCase{"translucent_panel_changes_inside", 1280, 720, Nothing,
                    [](Scene& s) { s.fading->children()[1]->GetComponent<Label>()->text = "等待 Waiting"; }, 0.2f}),
    [](const auto& param) { return std::string(param.param.name); });

// Frames that repaint parts leave the rest on screen without drawing it: what the last
// whole frame drew keeps its raster however long they go on; once a whole frame no longer
// draws it, the idle loop between frames lets it go.
class RepaintCaches : public SdlWindowTest {
 protected:
  RepaintCaches() : SdlWindowTest(1280, 720) { Renderer(); }
  HeadlessApp app_;
};

TEST_F(RepaintCaches, KeepWhatTheLastWholeFrameDrewWhileFramesRepaintParts) {
  Element* root = app_.engine().CreateRoot("canvas");
  root->size = {kDesignWidth, kDesignHeight};
  root->AddComponent<Canvas>();
  PlacedFill(root, "paper", {0, 0, 1920, 1080}, {0.95f, 0.92f, 0.83f, 1});
  Label* title = Text(root, "title", {200, 600, 1500, 200}, "春眠不覺曉", 120);
  Label* clock = Text(root, "clock", {1500, 960, 260, 80}, "00:00", 56);
  DrawList list;
  auto frame = [&](uint64_t ms, bool part) {
    app_.Step();
    list.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit(), ms);
    const bool parts = part ? list.DrawChanged(*renderer_) : (list.Draw(*renderer_), false);
    renderer_->EndFrame();
    return parts;
  };
  const uint64_t start = 100000, idle = SdlRenderer::kTextIdleMs;
  frame(start, false);
  for (int s = 1; s <= 10; ++s) {
    clock->text = "00:0" + std::to_string(s % 10);
    ASSERT_TRUE(frame(start + static_cast<uint64_t>(s) * idle / 2, true));
  }
  const uint64_t rasterised = renderer_->textRasterised();
  frame(start + 5 * idle + 16, false);
  EXPECT_EQ(renderer_->textRasterised(), rasterised) << "the title, not drawn for five idle times, was let go";
  title->element()->SetShown(false);
  const uint64_t last = start + 6 * idle;
  frame(last, false);
  EXPECT_GT(renderer_->textCache().size(), 1u);
  renderer_->ReleaseIdle(last + idle + 1);
  EXPECT_EQ(renderer_->textCache().size(), 1u) << "only the clock on screen is kept";
  EXPECT_EQ(renderer_->layoutCache().size(), 1u);
}

// The two-player game in a real window: board 2 finished, board 1 played move by move.
class FrozenBoardRepaint : public SdlWindowTest {
 protected:
  FrozenBoardRepaint() : SdlWindowTest(1280, 720) { Renderer(); }

  void Start() {
    fixtures::AddThemes(app_.resources, {kSpring}, {kSpring});
    BootGameScene(app_, {"GameMultiPlay", 0, 0, kLevelEasy, false, 0});
    app_.Step();
    app_.RunFor(4);  // set-up, its pause and the introduction's fades
    ASSERT_NO_FATAL_FAILURE(BothReadyAndCounted(app_, gc()));
    app_.RunFor(1);
  }
  GameController& gc() { return *GameController::instate; }

  // One right move on b; false when none is left.
  bool Move(PlayerBoard& b) {
    const RightMove m = NextRightMove(b);
    if (!m) return false;
    app_.Drag(m.tile->element(), m.to->element(), &b == &gc().player1_ ? 1 : 2);
    return true;
  }

  // A frame of live_ over the window as the last one left it, against the same frame drawn
  // whole; "" when they agree.
  std::string Compare(const char* what) {
    app_.Step();
    live_.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit());
    if (live_.DrawChanged(*renderer_)) ++partFrames_;
    renderer_->EndFrame();
    const std::vector<Uint8> got = ReadRgb({0, 0, 1280, 720});
    whole_.Collect(app_.engine());
    renderer_->BeginFrame(ReferenceFit());
    whole_.Draw(*renderer_);
    renderer_->EndFrame();
    const std::vector<Uint8> want = ReadRgb({0, 0, 1280, 720});
    size_t n = 0;
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != got[i]) {
        ++n;
        const int x = static_cast<int>(i / 3 % 1280), y = static_cast<int>(i / 3 / 1280);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    std::string dmg;
    if (live_.Damage())
      for (const Rect& r : *live_.Damage())
        dmg += " [" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h) + "]";
    else dmg = " whole";
    return n == 0 ? "" : std::string(what) + ": " + std::to_string(n) + " bytes differ in " + std::to_string(x0) + "," + std::to_string(y0) + " - " + std::to_string(x1) + "," + std::to_string(y1) + dmg;
  }

  static constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
  HeadlessApp app_;
  DrawList live_, whole_;
  int partFrames_ = 0;
};

TEST_F(FrozenBoardRepaint, FinishedBoardStaysRightWhileTheOtherPlaysAndWhenItChanges) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PlayerBoard& done = gc().player2_;
  for (int guard = 0; guard < 40 && !done.isComplete; ++guard) {
    ASSERT_TRUE(Move(done));
    app_.RunFor(0.3);
  }
  ASSERT_TRUE(done.isComplete);
  app_.RunFor(1);
  ASSERT_TRUE(done.CompleteObj->shown());
  EXPECT_EQ(Compare("the finished board"), "");
  PlayerBoard& playing = gc().player1_;
  for (int move = 0; move < 4 && Move(playing); ++move) {
    EXPECT_EQ(Compare("a move on board 1"), "");
    for (int f = 0; f < 3; ++f) EXPECT_EQ(Compare("the frames after it"), "");
  }
  app_.RunFor(1.05);  // the clock turns
  EXPECT_EQ(Compare("the clock"), "");
  // The still board changes after frames that left it as it was.
  done.FinishedPoemTxt->text = "春眠不覺曉";
  EXPECT_EQ(Compare("the finished board's poem changed"), "");
  done.CompleteObj->SetShown(false);
  EXPECT_EQ(Compare("the finished board's cover gone"), "");
  EXPECT_GE(partFrames_, 10) << "frames were drawn whole";
}

}  // namespace
}  // namespace pt::sdl
