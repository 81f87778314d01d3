// The game screens' headers with the shipped poems of the longest titles, measured with
// the game's real fonts: every header text stays inside its own half, clear of the clock,
// the menu button and the other board, and is not shrunk past reading; the divider and the
// menu button keep out of each other's and the boards' way.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/controller.h"
#include "game/game_controller.h"
#include "game_boot.h"
#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/text_layout.h"
#include "text/utf.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

struct HeaderCase {
  std::string scene;
  Lng lng;
  int theme;
  int poem;
  std::string title;  // as the theme file writes it, title and author
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.scene << (c.lng == Lng::Eng ? " English" : " Chinese") << " theme " << c.theme << " poem " << c.poem
      << " (" << c.title << ")";
}

std::string Name(const HeaderCase& c) {
  return c.scene + (c.lng == Lng::Eng ? "English" : "Chinese") + "Theme" + std::to_string(c.theme);
}

// For each shipped theme, the poem whose title line is the longest.
std::vector<HeaderCase> LongestTitles() {
  std::vector<HeaderCase> out;
  for (int t = 0; t < 8; ++t) {
    std::ifstream in(std::string(PT_ASSETS_DIR) + "/Data" + std::to_string(t + 1) + "_1.txt", std::ios::binary);
    std::string line;
    std::getline(in, line);  // the theme's names
    int best = -1;
    size_t bestLen = 0;
    std::string bestTitle;
    for (int p = 0; std::getline(in, line); ++p) {
      const std::string title = line.substr(0, line.find('|'));
      if (const size_t len = ToU16(title).size(); len > bestLen) best = p, bestLen = len, bestTitle = title;
    }
    for (const char* scene : {"Game", "GameMultiPlay"})
      for (Lng lng : {Lng::Chs, Lng::Eng}) out.push_back({scene, lng, t, best, bestTitle});
  }
  return out;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string Show(const Rect& r) {
  std::ostringstream s;
  s << "[x " << r.x << ".." << r.x + r.w << ", y " << r.y << ".." << r.y + r.h << "]";
  return s.str();
}

class HeaderFit : public ::testing::TestWithParam<HeaderCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
  static void TearDownTestSuite() { TTF_Quit(); }

  // Plays the scene up to the first part on screen.
  void Open(const HeaderCase& c) {
    BootGameScene(app, {c.scene, c.theme, c.poem, kLevelEasy}, c.lng);
    app.RunFor(4);
    GameController* gc = GameController::instate;
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(Controller::instate->lng, c.lng);
    if (c.scene == "Game") {
      gc->OnStart();
    } else {
      BothReadyAndCounted(app, *gc);
    }
    app.RunFor(1.5);
    ASSERT_TRUE(gc->myCanvs[kPlayCanvas]->element()->shown());
    app.engine().UpdateLayout();
  }

  std::vector<Element*> All(const std::string& name) {
    std::vector<Element*> out;
    auto walk = [&](auto&& self, Element* e) -> void {
      if (e->name() == name && e->ActiveInHierarchy()) out.push_back(e);
      for (auto& ch : e->children()) self(self, ch.get());
    };
    for (auto& r : app.engine().roots()) walk(walk, r.get());
    return out;
  }

  // Where a label's text is drawn, in canvas units, and the largest size it is drawn at.
  Rect Ink(const Label& l, int* largestPx = nullptr) {
    const Rect box = l.element()->WorldRect();
    const sdl::TextLayout t = sdl::LayoutText(sdl::RequestFor(l, 1, box.w, box.h), fonts);
    float x0 = 1e9f, x1 = -1e9f, top = -1e9f, bottom = 1e9f;
    int largest = 0;
    for (const sdl::PlacedRun& r : t.runs) {
      const float h = static_cast<float>(fonts.Metrics(l.face, r.px).height);
      x0 = std::min(x0, box.x + r.x);
      x1 = std::max(x1, box.x + r.x + static_cast<float>(r.width));
      top = std::max(top, box.y + box.h - r.y);
      bottom = std::min(bottom, box.y + box.h - r.y - h);
      largest = std::max(largest, r.px);
    }
    if (largestPx) *largestPx = largest;
    return t.runs.empty() ? Rect{} : Rect{x0, bottom, x1 - x0, top - bottom};
  }

  HeadlessApp app{PT_ASSETS_DIR};
  sdl::Fonts fonts{sdl::FontConfig{}, nullptr};
};

TEST_P(HeaderFit, HeaderTextsKeepToTheirHalfAndClearOfTheClockAndTheMenuButton) {
  const HeaderCase& c = GetParam();
  ASSERT_TRUE(fonts.any()) << "the game's fonts are not installed";
  ASSERT_NO_FATAL_FAILURE(Open(c));
  const bool two = c.scene == "GameMultiPlay";
  const Rect clock = All("TimerObj").at(0)->WorldRect();
  const Rect menu = All("menuBtn").at(0)->WorldRect();
  ASSERT_FALSE(Overlap(clock, menu)) << Show(clock) << " " << Show(menu);

  // The header texts: titles, player captions, progress, each player's own time.
  std::vector<Rect> inks;
  for (const char* name : {"GamePoemNameTxt", "PlayerCaption", "ProcessCaption", "ProcessTxt", "BoardTimeTxt"}) {
    for (Element* e : All(name)) {
      const Label* l = e->GetComponent<Label>();
      int px = 0;
      const Rect ink = Ink(*l, &px);
      SCOPED_TRACE(std::string(name) + " \"" + l->text + "\" drawn at " + Show(ink));
      ASSERT_GT(ink.w, 0);
      EXPECT_GE(ink.x, 0);
      EXPECT_LE(ink.x + ink.w, kDesignWidth);
      EXPECT_LE(ink.y + ink.h, kDesignHeight);
      EXPECT_FALSE(Overlap(ink, clock)) << "under the clock " << Show(clock);
      EXPECT_FALSE(Overlap(ink, menu)) << "under the menu button " << Show(menu);
      if (std::string(name) == "GamePoemNameTxt") {
        EXPECT_GE(px, 44) << "shrunk past reading";
      }
      if (two) {
        EXPECT_EQ(ink.x < kDesignWidth / 2, ink.x + ink.w <= kDesignWidth / 2) << "crosses the middle";
      }
      for (size_t i = 0; i < inks.size(); ++i) EXPECT_FALSE(Overlap(ink, inks[i])) << "meets " << Show(inks[i]);
      inks.push_back(ink);
    }
  }

  // The boards' cards and rows stay clear of the menu button, and the divider of both boxes.
  for (const char* name : {"AnsBack", "SelectBack", "SolvedBack", "SolvedTxt", "AnsParent", "SelectParent"})
    for (Element* e : All(name)) EXPECT_FALSE(Overlap(e->WorldRect(), menu)) << name << " " << Show(e->WorldRect());
  if (two) {
    const Rect line = All("MultiPlayLine").at(0)->WorldRect();
    EXPECT_FALSE(Overlap(line, clock)) << Show(line);
    EXPECT_FALSE(Overlap(line, menu)) << Show(line);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedThemes, HeaderFit, ::testing::ValuesIn(LongestTitles()),
                         [](const auto& c) { return Name(c.param); });

}  // namespace
}  // namespace pt
