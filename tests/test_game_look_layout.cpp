// The game screens' headers with the shipped poems of the longest titles, measured with
// the game's real fonts: every header text stays inside its own half, clear of the clock,
// the menu button and the other board, and is not shrunk past reading; the divider and the
// menu button keep out of each other's and the boards' way.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/controller.h"
#include "game/game_controller.h"
#include "game_boot.h"
#include "platform/headless/headless.h"
#include "platform/letterbox.h"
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

// ---------------------------------------------------------------- result and share cards

struct CardCase {
  std::string scene;
  Lng lng;
  int w, h;  // the window, in pixels (CSS pixels at a ratio of 1)
};

void PrintTo(const CardCase& c, std::ostream* os) {
  *os << c.scene << (c.lng == Lng::Eng ? " English " : " Chinese ") << c.w << "x" << c.h;
}

std::vector<CardCase> CardCases() {
  std::vector<CardCase> out;
  for (const char* scene : {"Game", "GameMultiPlay"})
    for (Lng lng : {Lng::Chs, Lng::Eng})
      for (auto [w, h] : {std::pair{360, 640}, {390, 844}, {640, 360}, {844, 390}, {768, 1024}, {1024, 768}, {800, 600}})
        out.push_back({scene, lng, w, h});
  return out;
}

// The result card and the share form as a phone or a tablet shows them, measured with the
// game's real fonts at the window's own scale: every shown control keeps 8 pixels from the
// window's edges and off the other controls, the longest message of where the result stands
// fits its card at 14 pixels or more, and on a 4:3 window the cards take the room its longer
// side gives.
class CardFit : public GameFixture, public ::testing::WithParamInterface<CardCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
  static void TearDownTestSuite() { TTF_Quit(); }

  void SetUp() override {
    const CardCase& c = GetParam();
    Themes({"天干\u3000無名|甲乙丙，丁戊己。"}, {});
    Boot(c.scene, 0, kLevelEasy, c.lng);
    ToWaiting();
    const bool two = c.scene == "GameMultiPlay";
    if (two) {
      PressBothReady();
    } else {
      gc().OnStart();
      app.RunFor(1.0);
    }
    for (int i = 0; i < (two ? 2 : 1); ++i)
      for (int guard = 0; guard < 10 && !board(i).isComplete; ++guard) ASSERT_NO_FATAL_FAILURE(SolvePart(board(i)));
    app.RunFor(3.0);
    ASSERT_EQ(gc().nowState, GameState::Result);
    canvas = CanvasShape(c.w, c.h);
    scale = Letterbox::ForWindow(c.w, c.h).scale;
    app.engine().SetCanvasSize(canvas);
    app.RunFor(1.0);
  }

  // The shown elements of a panel with a component T, in canvas units.
  template <class T>
  std::vector<Element*> Shown(Element* panel) {
    std::vector<Element*> out;
    auto walk = [&](auto&& self, Element* e) -> void {
      if (!e->shown()) return;
      if (e->GetComponent<T>()) out.push_back(e);
      for (auto& ch : e->children()) self(self, ch.get());
    };
    walk(walk, panel);
    return out;
  }

  void ControlsClearOfTheEdgesAndEachOther(Element* panel) {
    const std::vector<Element*> controls = Shown<Button>(panel);
    ASSERT_FALSE(controls.empty());
    const float margin = 8 / scale;
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect r = controls[i]->WorldRect();
      SCOPED_TRACE(controls[i]->name() + " " + Show(r));
      EXPECT_GE(r.x, margin);
      EXPECT_GE(r.y, margin);
      EXPECT_LE(r.x + r.w, canvas.x - margin);
      EXPECT_LE(r.y + r.h, canvas.y - margin);
      for (size_t k = 0; k < i; ++k) EXPECT_FALSE(Overlap(r, controls[k]->WorldRect())) << controls[k]->name();
    }
  }

  // On a 4:3 window the panel's shown cards, texts and controls span 80% of the side that is
  // longer than the reference's (the height on the side, the width upright).
  void TakesTheRoom(Element* panel) {
    if (std::max(canvas.x, canvas.y) / std::min(canvas.x, canvas.y) > 1.34f) return;
    float lo = 1e9f, hi = -1e9f;
    std::vector<Element*> shown = Shown<Image>(panel), texts = Shown<Label>(panel);
    shown.insert(shown.end(), texts.begin(), texts.end());
    for (Element* e : shown)
      if (e != panel) {
        const Rect r = e->WorldRect();
        lo = std::min(lo, canvas.y > canvas.x ? r.x : r.y);
        hi = std::max(hi, canvas.y > canvas.x ? r.x + r.w : r.y + r.h);
      }
    EXPECT_GE(hi - lo, 0.8f * std::min(canvas.x, canvas.y)) << "from " << lo << " to " << hi;
  }

  // Every text the panel shows is drawn at 14 pixels or more.
  void TextsReadable(Element* panel) {
    for (Element* e : Shown<Label>(panel)) {
      const Label& l = *e->GetComponent<Label>();
      if (l.text.empty()) continue;
      int px = 0;
      Ink(l, &px);
      EXPECT_GE(px, 14) << e->name() << " \"" << l.text << "\"";
    }
  }

  // The label's text as drawn in the window: its smallest pixel size and where it is inked.
  Rect Ink(const Label& l, int* smallestPx) {
    const Rect box = l.element()->WorldRect();
    const sdl::TextLayout t = sdl::LayoutText(sdl::RequestFor(l, scale, box.w * scale, box.h * scale), fonts);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    int smallest = 1000;
    for (const sdl::PlacedRun& r : t.runs) {
      const float h = static_cast<float>(fonts.Metrics(l.face, r.px).height);
      x0 = std::min(x0, r.x);
      x1 = std::max(x1, r.x + static_cast<float>(r.width));
      y0 = std::min(y0, r.y);
      y1 = std::max(y1, r.y + h);
      smallest = std::min(smallest, r.px);
    }
    *smallestPx = smallest;
    // Window pixels from the box's top-left corner to canvas units, y up.
    return {box.x + x0 / scale, box.y + box.h - y1 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
  }

  Vec2 canvas;
  float scale = 1;
  sdl::Fonts fonts{sdl::FontConfig{}, nullptr};
};

TEST_P(CardFit, ResultCardHoldsItsLongestWordsAndKeepsItsControlsOnScreen) {
  ASSERT_TRUE(fonts.any()) << "the game's fonts are not installed";
  const bool two = GetParam().scene == "GameMultiPlay";
  const bool eng = GetParam().lng == Lng::Eng;
  Element* panel = gc().myCanvs[kResultCanvas]->element();
  ControlsClearOfTheEdgesAndEachOther(panel);
  TakesTheRoom(panel);
  TextsReadable(panel);
  // The longest of the game's own messages on where a result stands (a refusal adds the
  // service's words, which can be any length).
  const std::string prefix = two ? (eng ? "Player 2: " : "玩家二：") : "";
  for (const char* message :
       {eng ? "Can't reach the leaderboard: kept on this device, sent when it answers" : "連不上排行榜：紀錄存在本機，連上後自動上傳",
        eng ? "Above 50% correct is needed for the leaderboard" : "正確率須高於 50% 才能上榜",
        eng ? "Can't reach the leaderboard to rank this result" : "連不上排行榜，無法排名"}) {
    Label* outcome = board(two ? 1 : 0).OutcomeTxt;
    outcome->text = prefix + message;
    int px = 0;
    const Rect ink = Ink(*outcome, &px);
    SCOPED_TRACE(outcome->text + " inked at " + Show(ink));
    EXPECT_GE(px, 14);
    // Inside its card: the one card, or its own board's.
    std::vector<Element*> cards;
    for (Element* e : Shown<Image>(panel))
      if (e->name() == "Card") cards.push_back(e);
    ASSERT_EQ(cards.size(), two ? 2u : 1u);
    const Rect card = cards.back()->WorldRect();
    EXPECT_GE(ink.x, card.x);
    EXPECT_LE(ink.x + ink.w, card.x + card.w);
    EXPECT_GE(ink.y, card.y);
    EXPECT_LE(ink.y + ink.h, card.y + card.h);
    for (Element* control : Shown<Button>(panel)) EXPECT_FALSE(Overlap(ink, control->WorldRect())) << control->name();
  }
}

TEST_P(CardFit, ShareFormKeepsItsControlsOnScreenAndCentredOnItsHalf) {
  const bool two = GetParam().scene == "GameMultiPlay";
  for (int shown = 0; shown < (two ? 2 : 1); ++shown) {
    SCOPED_TRACE("form " + std::to_string(shown));
    gc().nowSharePlayer = shown;
    gc().OnShare();
    app.RunFor(1.0);
    ASSERT_EQ(gc().nowState, GameState::Share);
    Element* panel = gc().myCanvs[kShareCanvas]->element();
    ControlsClearOfTheEdgesAndEachOther(panel);
    TakesTheRoom(panel);
    TextsReadable(panel);
    // The name field, the heading and the buttons stand on one line down the middle of the
    // player's half on the side (of the screen upright).
    const bool halves = two && canvas.x > canvas.y;
    const float middle = halves ? canvas.x * (shown == 0 ? 0.25f : 0.75f) : canvas.x / 2;
    const Rect field = board(shown).nameInput->element()->WorldRect();
    EXPECT_NEAR(field.Center().x, middle, 1) << Show(field);
    Element* confirm = nullptr;
    Element* cancel = nullptr;
    for (Element* e : Shown<Button>(panel)) (e->name() == "Confirm" ? confirm : e->name() == "Cancel" ? cancel : e) = e;
    ASSERT_TRUE(confirm && cancel);
    EXPECT_NEAR((confirm->WorldRect().Center().x + cancel->WorldRect().Center().x) / 2, middle, 1);
    gc().OnCancelShare();
    app.RunFor(1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(PhonesAndTablets, CardFit, ::testing::ValuesIn(CardCases()), [](const auto& c) {
  return c.param.scene + (c.param.lng == Lng::Eng ? "English" : "Chinese") + std::to_string(c.param.w) + "x" +
         std::to_string(c.param.h);
});

}  // namespace
}  // namespace pt
