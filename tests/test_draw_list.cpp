// The frame's draw list: what is under an opaque fill over the whole canvas is left out,
// and two frames that draw the same compare equal.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/render.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"

namespace pt {
namespace {

// Writes down each call; the canvas counts as covered by rectangles that contain it.
struct CallLog : Renderer {
  std::vector<std::string> calls;
  // Only the width is logged, cut to a whole number; the cases use different widths to tell their
  // fills apart.
  void FillRect(const Rect& r, Color, float) override { calls.push_back("fill " + std::to_string(int(r.w))); }
  void FrameRect(const Rect&, Color, float, float) override { calls.push_back("frame"); }
  void DrawPicture(const Picture& p, const Rect&, Color) override { calls.push_back("picture " + p.path); }
  void DrawText(const Label& l, const Rect&, float) override { calls.push_back("text " + l.text); }
  void PushClip(const Rect&) override { calls.push_back("clip"); }
  void PopClip() override { calls.push_back("unclip"); }
  // The edges count as inside, so a fill of exactly the canvas size covers it. Only the rectangle
  // is known here: colour, corner radius and clipping have to be judged by the draw list.
  bool CoversCanvas(const Rect& r) const override {
    return r.x <= 0 && r.y <= 0 && r.x + r.w >= kDesignWidth && r.y + r.h >= kDesignHeight;
  }
};

// A canvas root holding a stack of fills, bottom first, then a label on top.
struct Layer {
  float width = 1920;  // full canvas width, centred
  float alpha = 1;
  float radius = 0;
  int canvas = 0;  // which of two canvases (the second sorts above the first)
  bool clipped = false;  // inside a scroll view as large as the canvas
};
struct CoverCase {
  const char* name;
  std::vector<Layer> layers;
  // The exact calls expected, in drawing order.
  std::vector<std::string> drawn;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class CoveredLayers : public ::testing::TestWithParam<CoverCase> {
 protected:
  Element* Canvas(int sortOrder) {
    Element* root = app.engine().CreateRoot("canvas" + std::to_string(sortOrder));
    root->size = {kDesignWidth, kDesignHeight};
    // The qualified name is needed because inside this class plain Canvas means the method.
    root->AddComponent<pt::Canvas>()->sortOrder = sortOrder;
    return root;
  }
  HeadlessApp app;
};

TEST_P(CoveredLayers, DrawingStartsAtTheTopmostOpaqueFillOverTheCanvas) {
  // Both canvases exist in every case, even when one gets no fill, because the label always goes
  // on the upper one.
  Element* canvases[] = {Canvas(0), Canvas(1)};
  for (const Layer& l : GetParam().layers) {
    Element* parent = canvases[l.canvas];
    // The view has the canvas's own size, so the fill inside it still spans the whole canvas and
    // only the clip around it differs.
    if (l.clipped) {
      parent = parent->CreateChild("view");
      parent->size = {kDesignWidth, kDesignHeight};
      parent->AddComponent<ScrollView>();
    }
    Element* e = parent->CreateChild("fill");
    e->size = {l.width, kDesignHeight};
    auto* img = e->AddComponent<Image>();
    img->color = {0.9f, 0.8f, 0.7f, l.alpha};
    img->cornerRadius = l.radius;
  }
  // The label is added after the fills and on the upper canvas, so it is drawn last in each case
  // and must never be dropped.
  Element* text = canvases[1]->CreateChild("title");
  text->size = {400, 100};
  text->AddComponent<Label>()->text = "春曉";
  app.Step();
  DrawList list;
  list.Collect(app.engine());
  CallLog log;
  list.Draw(log);
  // The whole list is compared, so a missing, extra or reordered call fails, as does a clip
  // without its unclip.
  EXPECT_EQ(log.calls, GetParam().drawn);
}

// An empty layer {} is a full opaque square fill on the lower canvas. In {1920, 1, 0, 0, true} the
// values are width, alpha, radius, canvas and clipped. When a later fill covers a clipped one, the
// clip and unclip go with it, so the pairs stay balanced.
INSTANTIATE_TEST_SUITE_P(
    Fills, CoveredLayers,
    ::testing::Values(
        CoverCase{"nothing_covers", {{1000}}, {"fill 1000", "text 春曉"}},
        CoverCase{"two_full_fills_only_the_upper_drawn", {{}, {}}, {"fill 1920", "text 春曉"}},
        CoverCase{"narrower_fill_on_top_still_drawn", {{}, {}, {1000}}, {"fill 1920", "fill 1000", "text 春曉"}},
        CoverCase{"translucent_full_fill_does_not_cover", {{}, {1920, 0.5f}}, {"fill 1920", "fill 1920", "text 春曉"}},
        CoverCase{"rounded_full_fill_does_not_cover", {{1000}, {1920, 1, 24}}, {"fill 1000", "fill 1920", "text 春曉"}},
        CoverCase{"wider_fill_covers", {{1000}, {2400}}, {"fill 2400", "text 春曉"}},
        CoverCase{"clipped_full_fill_does_not_cover",
                  {{1000}, {1920, 1, 0, 0, true}},
                  {"fill 1000", "clip", "fill 1920", "unclip", "text 春曉"}},
        CoverCase{"fill_after_a_clip_covers_it", {{1920, 1, 0, 0, true}, {}}, {"fill 1920", "text 春曉"}},
        CoverCase{"upper_canvas_covers_the_lower", {{1000, 1, 0, 0}, {1920, 1, 0, 1}}, {"fill 1920", "text 春曉"}}),
    [](const auto& param) { return std::string(param.param.name); });

// SetUp collects one frame, which is the baseline the first ChangedAfter compares with. Picture,
// text and panel sit on one tile, so every edit acts on the same element.
class DrawListChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    Element* root = app.engine().CreateRoot("canvas");
    root->size = {kDesignWidth, kDesignHeight};
    root->AddComponent<Canvas>();
    tile = root->CreateChild("tile");
    tile->size = {100, 100};
    image = tile->AddComponent<Image>();
    image->cornerRadius = 12;
    label = tile->AddComponent<Label>();
    label->text = "月";
    panel = tile->AddComponent<Panel>();
    app.Step();
    list.Collect(app.engine());
  }
  // Applies the edit, runs one frame and collects into the same list, so Changed compares with the
  // collection before it. Each call thereby sets the baseline for the next one.
  bool ChangedAfter(const std::function<void()>& edit) {
    edit();
    app.Step();
    list.Collect(app.engine());
    return list.Changed();
  }
  HeadlessApp app;
  DrawList list;
  Element* tile = nullptr;
  Image* image = nullptr;
  Label* label = nullptr;
  Panel* panel = nullptr;
};

TEST_F(DrawListChanges, AFrameThatDrawsTheSameIsUnchangedAndAnyVisibleEditIsAChange) {
  EXPECT_FALSE(ChangedAfter([] {}));
  // The edits add up, each running on the tile as the earlier ones left it. Hiding has to stay
  // last: on a hidden tile no later edit would be visible.
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"moved", [&] { tile->anchoredPosition = {30, 0}; }},
      {"text", [&] { label->text = "星"; }},
      {"text colour", [&] { label->color = {1, 0, 0, 1}; }},
      {"font size", [&] { label->fontSize = 20; }},
      {"fill colour", [&] { image->color = {0, 0, 1, 1}; }},
      {"corner", [&] { image->cornerRadius = 4; }},
      {"picture", [&] { image->picture = {"pictures/card.png", 10, 10}; }},
      {"fading", [&] { panel->alpha = 0.5f; }},
      {"hidden", [&] { tile->SetShown(false); }},
  };
  for (const auto& e : edits) {
    // Names the edit in any failure message from the two checks below.
    SCOPED_TRACE(e.what);
    EXPECT_TRUE(ChangedAfter(e.edit));
    // A change is reported for one frame only; the edited frame is now the baseline.
    EXPECT_FALSE(ChangedAfter([] {})) << "the next frame draws the same again";
  }
}

}  // namespace
}  // namespace pt
