// The menu: its flows to the game scenes, Back, the language switch, the menu shown after
// a game and the poem list, in the headless engine with the menu scene's real content.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "core/controller.h"
#include "poems/poem_library.h"
#include "menu/menu_controller.h"
#include "platform/headless/headless.h"
#include "platform/scroll_view.h"
#include "platform/sdl/sdl_input.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

// Drives the menu in a headless engine by taps, keys or direct calls of its handlers, runs frames,
// then checks the menu's state, its panels and the choices handed to the shared Controller. The
// first scene has to run a frame before the menu is loaded, which Boot does; m() and c() follow
// plain pointers and need both controllers to exist. Tests that must change the Controller before
// the menu opens do these steps themselves and call ToMenu. Panel changes, fades and list building
// are spread over frames, so a test waits for a panel or lets time run before it looks. The
// table-driven tests build on the same fixture.
class MenuTest : public ::testing::Test {
 protected:
  // The first scene and its controller's first frame, then the menu scene and its first frame.
  void Boot() {
    RegisterScenes(app.engine());
    app.engine().LoadSceneNow(kFirstScene);
    app.Step();
    ToMenu();
  }
  void ToMenu() {
    app.engine().LoadScene("Menu");
    app.Step();  // built at the end of this frame
    ASSERT_NE(MenuController::instate, nullptr);
    app.Step();
  }
  MenuController& m() { return *MenuController::instate; }
  Controller& c() { return *Controller::instate; }

  Element* Find(const std::string& name) {
    for (auto& r : app.engine().roots())
      if (Element* e = r->Find(name)) return e;
    return nullptr;
  }
  Panel* Screen(size_t i) { return m().myCanvs[i]; }
  // Steps until the panel is fully shown (a fade-in ended), at most ten seconds.
  void WaitShown(size_t panel) {
    for (int i = 0; i < 600; ++i) {
      Panel* p = Screen(panel);
      if (p->element()->shown() && p->alpha == 1 && !m().isloading) return;
      app.Step();
    }
    FAIL() << "panel " << panel << " never came in";
  }
  void Tap(const std::string& name) {
    Element* e = Find(name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_TRUE(e->ActiveInHierarchy()) << name << " is not shown";
    app.Tap(e);
  }
  // Brings a list item into view first, as a player scrolls to it.
  void TapItem(const std::string& name) {
    Element* e = Find(name);
    ASSERT_NE(e, nullptr) << name;
    ScrollView* view = nullptr;
    for (Element* p = e->parent(); p && !view; p = p->parent()) view = p->GetComponent<ScrollView>();
    ASSERT_NE(view, nullptr);
    view->ScrollIntoView(*e);
    app.Step();
    Tap(name);
  }
  std::vector<int> PoemNumbers() {
    std::vector<int> out;
    for (PoemBtnController* b : m().poemParent->GetComponentsInChildren<PoemBtnController>()) out.push_back(b->poemNo);
    return out;
  }
  std::string ThemeLabel(size_t i) { return m().themeNameTextList.at(i)->text; }
  int Clicks() { return app.audio.effects.plays; }

  HeadlessApp app{PT_ASSETS_DIR};
};

// Positions in m().myCanvs, so a change in the order of that list has to be followed here.
// Positions 6 and 7 have no name.
constexpr size_t kWaitPanel = 0, kPlayerPanel = 1, kThemePanel = 2, kPoemPanel = 3, kLevelPanel = 4, kMultiPanel = 5,
                 kSettingPanel = 8;

struct FlowCase {
  const char* name;
  int players;
  int multiTheme;  // -1: one player
  int theme;
  std::vector<int> poems;  // one, or one per player
  int level;
  const char* scene;
};
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class MenuFlow : public MenuTest, public ::testing::WithParamInterface<FlowCase> {};

// The row TwoPlayersOwnPoems taps TwoPlayersBtn, OwnPoemBtn, Theme7, Poem3, Poem38 and HardBtn,
// and must arrive in GameMultiPlay with theme 7, poems 3 and 38 and level 2 in the Controller.
// Each tap waits until its panel is fully in, because Tap fails on an element that is not shown.
TEST_P(MenuFlow, LeadsByTapsToTheGameSceneWithTheChoicesMade) {
  const FlowCase& f = GetParam();
  Boot();
  WaitShown(kWaitPanel);
  Tap("StartBtn");
  WaitShown(kPlayerPanel);
  Tap(f.players == 1 ? "OnePlayerBtn" : "TwoPlayersBtn");
  if (f.players == 2) {
    WaitShown(kMultiPanel);
    // No theme buttons are made on the way into the two-player mode choice.
    EXPECT_TRUE(m().themeNameTextList.empty());
    // multiTheme is 0 or 1 here. The -1 of a one-player row would count as true, but such a row
    // never enters this branch.
    Tap(f.multiTheme ? "OwnPoemBtn" : "SharedPoemBtn");
  }
  WaitShown(kThemePanel);
  // First run: the controller's first frame came before any menu, yet the list is there.
  ASSERT_EQ(m().themeNameTextList.size(), 8u);
  EXPECT_EQ(ThemeLabel(0), "五言絕句");
  EXPECT_EQ(m().playerPoemTitleTxt->text, f.players == 2 ? "玩家一" : "");
  TapItem("Theme" + std::to_string(f.theme));
  WaitShown(kPoemPanel);
  EXPECT_EQ(m().poemTitleTxt->text, (*c().themeName)[f.theme]);
  for (size_t i = 0; i < f.poems.size(); ++i) {
    // Choosing the first of two poems must leave the list open for player 2, so the state is still
    // poem on the second pass. Two players who share a poem have one number in the row and tap
    // once.
    EXPECT_EQ(m().nowState, MenuState::poem);
    if (i == 1) {
      EXPECT_EQ(m().playerPoemTitleTxt->text, "玩家二");
    }
    TapItem("Poem" + std::to_string(f.poems[i]));
  }
  WaitShown(kLevelPanel);
  const char* levels[] = {"EasyBtn", "NormalBtn", "HardBtn"};
  Tap(levels[f.level]);
  EXPECT_EQ(m().nowState, MenuState::Loading);
  app.RunFor(0.5);
  EXPECT_TRUE(m().LoadingObj->shown());
  EXPECT_FALSE(m().backBtn->shown());
  // The loading sign is checked 0.5 s after the level was chosen; by 0.5 + 1.2 = 1.7 s the game
  // scene must have taken over. From here on the checks read the Controller, which carries the
  // choices across the scene change.
  app.RunFor(1.2);
  ASSERT_EQ(app.engine().sceneName(), f.scene);
  EXPECT_EQ(c().player, f.players);
  EXPECT_EQ(c().theme, f.theme);
  EXPECT_EQ(c().player1_PoemNo, f.poems[0]);
  // 0 is also the number of a theme's first poem, so this value alone does not tell whether player
  // 2 chose one.
  EXPECT_EQ(c().player2_PoemNo, f.poems.size() > 1 ? f.poems[1] : 0);
  EXPECT_EQ(c().isMultiTheme, f.multiTheme == 1);
  EXPECT_EQ(c().level, f.level);
  EXPECT_TRUE(c().isgame);
}

INSTANTIATE_TEST_SUITE_P(Flows, MenuFlow,
                         ::testing::Values(FlowCase{"OnePlayer", 1, -1, 2, {33}, 1, "Game"},
                                           FlowCase{"TwoPlayersSharedPoem", 2, 0, 0, {5}, 0, "GameMultiPlay"},
                                           FlowCase{"TwoPlayersOwnPoems", 2, 1, 7, {3, 38}, 2, "GameMultiPlay"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- Back

struct BackCase {
  const char* name;
  std::vector<MenuState> path;  // states entered in order, each left to settle
  int players;
  MenuState expected;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class MenuBack : public MenuTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(MenuBack, StepsBackAsTheTableSays) {
  const BackCase& b = GetParam();
  Boot();
  // Back from the theme list depends on this number: with 1 it leads to Player, with 2 to
  // MultiTheme.
  m().player = b.players;
  for (MenuState s : b.path) {
    // Setting and RatingSelect are entered through their handlers because Back from them leads to
    // the screen they were opened on, which a bare write to nowState would not tell the menu. The
    // other states can be set directly.
    if (s == MenuState::Setting)
      m().OnSetting();
    else if (s == MenuState::RatingSelect)
      m().OnRatingSelect();  // the pull-out menu's leaderboard button
    else
      m().nowState = s;
    app.RunFor(0.6);
  }
  // Read after the path has been walked, since handlers on the way may click too. Exactly one more
  // click is expected even in WaitStays and LoadingStays, where Back moves nowhere.
  const int before = Clicks();
  m().OnBack();
  EXPECT_EQ(m().nowState, b.expected);
  EXPECT_EQ(Clicks(), before + 1);
}

using S = MenuState;
// Two rows guard the remembered origin. In SettingOpenedTwiceKeepsTheFirstOrigin the second
// OnSetting finds the state already at Setting; storing that as the origin would make Back lead
// from the settings to the settings instead of to Level. In RatingSelectToTheSettings the
// leaderboard is opened on top of the settings, so its own origin must be kept as well.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuBack,
    ::testing::Values(BackCase{"PlayerToWait", {S::Player}, 1, S::Wait},
                      BackCase{"MultiThemeToPlayer", {S::Player, S::MultiTheme}, 2, S::Player},
                      BackCase{"ThemeToPlayerWithOnePlayer", {S::Player, S::Theme}, 1, S::Player},
                      BackCase{"ThemeToMultiThemeWithTwoPlayers", {S::Player, S::MultiTheme, S::Theme}, 2, S::MultiTheme},
                      BackCase{"PoemToTheme", {S::Theme, S::poem}, 1, S::Theme},
                      BackCase{"LevelToPoem", {S::poem, S::Level}, 1, S::poem},
                      // The leaderboard leads back to where it was opened, not into the game set-up.
                      BackCase{"RatingSelectToTheTitle", {S::RatingSelect}, 1, S::Wait},
                      BackCase{"RatingSelectToTheThemes", {S::Theme, S::RatingSelect}, 1, S::Theme},
                      BackCase{"RatingSelectToLevel", {S::poem, S::Level, S::RatingSelect}, 1, S::Level},
                      BackCase{"RatingSelectToTheSettings", {S::Player, S::Setting, S::RatingSelect}, 1, S::Setting},
                      BackCase{"RatingToRatingSelect", {S::RatingSelect, S::Rating}, 1, S::RatingSelect},
                      BackCase{"WaitStays", {}, 1, S::Wait},
                      BackCase{"LoadingStays", {S::Level, S::Loading}, 1, S::Loading},
                      BackCase{"SettingToWait", {S::Setting}, 1, S::Wait},
                      BackCase{"SettingToPlayer", {S::Player, S::Setting}, 1, S::Player},
                      BackCase{"SettingToMultiTheme", {S::MultiTheme, S::Setting}, 2, S::MultiTheme},
                      BackCase{"SettingToTheme", {S::Theme, S::Setting}, 1, S::Theme},
                      BackCase{"SettingToPoem", {S::poem, S::Setting}, 1, S::poem},
                      BackCase{"SettingToLevel", {S::Level, S::Setting}, 1, S::Level},
                      BackCase{"SettingToRatingSelect", {S::RatingSelect, S::Setting}, 1, S::RatingSelect},
                      BackCase{"SettingToRating", {S::Rating, S::Setting}, 1, S::Rating},
                      BackCase{"SettingOpenedTwiceKeepsTheFirstOrigin", {S::Level, S::Setting, S::Setting}, 1, S::Level}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, TwoQuickBacksMoveOneStepAndTheSecondOnlyClicks) {
  app.audio.defaultLength = 0;  // so that a click right after a click is heard
  Boot();
  m().nowState = MenuState::Player;
  app.RunFor(0.6);
  m().nowState = MenuState::Theme;
  m().player = 1;
  app.RunFor(1.5);
  const int before = Clicks();
  // Escape, then Android's back key, as SDL reports them.
  sdl::SdlInput input;
  // The two keys come one frame apart, while the panel change of the first is still running. The
  // first takes Theme to Player; had the second moved too, the state would be Wait. Both must be
  // heard, hence two more clicks.
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    input.Handle(e, app.engine(), Letterbox::Fit(1920, 1080), {1, 1});
    app.Step();
  }
  EXPECT_EQ(m().nowState, MenuState::Player);
  EXPECT_EQ(Clicks(), before + 2);
  // After the panel change (0.2 s for a Back) the next Back is taken again.
  app.RunFor(0.25);
  EXPECT_FALSE(m().isback);
  m().OnBack();
  EXPECT_EQ(m().nowState, MenuState::Wait);
}

// Escape and a phone's back key, as SDL reports them, do what the visible Back button allows.
class MenuBackKey;
struct KeyCase {
  const char* name;
  // MenuBackKey is only declared at this point, because it needs KeyCase as its parameter type. A
  // reference is enough here, and the lambdas that use its members come after the full class.
  std::function<void(MenuBackKey&)> setUp;
  MenuState expected;
  bool clicks;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Makes app and m() public, which MenuTest keeps protected: the set-up lambdas in the table are
// not members of the fixture and could not reach them otherwise.
class MenuBackKey : public MenuTest, public ::testing::WithParamInterface<KeyCase> {
 public:
  using MenuTest::app;
  using MenuTest::m;
  // Sends the key through the real SDL input code and runs a frame. A key event carries no
  // position, so the letterbox and the scale are there only to fill the call.
  void PressKey(SDL_Keycode key) {
    sdl::SdlInput input;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    input.Handle(e, app.engine(), Letterbox::Fit(1920, 1080), {1, 1});
    app.Step();
  }
};

// Presses both keys after the row's set-up and checks where the menu ends. In StepsBackFromAScreen
// the first key takes Player to Wait and the second must not move it further. In the rows that
// wait for loading neither key may change the state or make a sound.
TEST_P(MenuBackKey, FollowsWhatTheBackButtonAllows) {
  const KeyCase& k = GetParam();
  app.audio.defaultLength = 0;
  Boot();
  k.setUp(*this);
  // Read before the keys, because the first one closes the pull-out menu and would clear the flag.
  const bool menuWasOpen = m().isMenu;
  const int before = Clicks();
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    PressKey(key);
    if (menuWasOpen) break;  // the second key would step back from the screen under the menu
  }
  EXPECT_EQ(m().nowState, k.expected);
  EXPECT_FALSE(m().isMenu);
  // Asks only whether there was a click at all, not how many, since up to two keys were pressed.
  EXPECT_EQ(Clicks() > before, k.clicks);
  // Whatever was loading ends with one screen in sight.
  app.RunFor(6);
  int shown = 0;
  for (Panel* p : m().myCanvs) shown += p->element()->shown() ? 1 : 0;
  EXPECT_EQ(shown, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuBackKey,
    ::testing::Values(
        KeyCase{"StepsBackFromAScreen",
                [](MenuBackKey& f) {
                  f.m().OnStart();
                  f.app.RunFor(1);
                },
                MenuState::Wait, true},
        KeyCase{"WaitsForAPoemListBeingBuilt",
                [](MenuBackKey& f) {
                  f.m().OnPlayer(1);
                  f.app.RunFor(1);
                  f.m().OnTheme(0);
                  // The list is not yet being built when OnTheme returns; the panel change starts
                  // it some frames later. The loop steps until then, for at most 60 frames, and
                  // the check after it reports a set-up in which Back would not meet a running
                  // build.
                  for (int i = 0; i < 60 && !f.m().poemListBuilding(); ++i) f.app.Step();
                  ASSERT_TRUE(f.m().poemListBuilding());
                },
                MenuState::poem, false},
        KeyCase{"WaitsForALeaderboardBeingLoaded",
                [](MenuBackKey& f) {
                  f.m().OnRatingSelect();
                  f.app.RunFor(1);
                  f.m().OnRating(0);  // the request never answers
                  f.app.Step();
                  ASSERT_TRUE(f.m().isloading);
                },
                MenuState::Rating, false},
        KeyCase{"ClosesThePullOutMenuFirst",
                [](MenuBackKey& f) {
                  f.m().OnStart();
                  f.app.RunFor(1);
                  f.m().OnMenu();
                },
                MenuState::Player, false}),
    [](const auto& p) { return std::string(p.param.name); });

// OnBack on the title leaves the state alone, yet the next panel change runs at the speed used
// after a Back. That takes 0.2 s, so the player panel must be in sight after 0.25 s. The back key
// on the title is another path: TitleBackTest expects isback to be clear after it.
TEST_F(MenuTest, BackInWaitChangesNothingButMakesTheNextChangeQuick) {
  Boot();
  WaitShown(kWaitPanel);
  m().OnBack();
  EXPECT_EQ(m().nowState, MenuState::Wait);
  m().OnStart();
  app.RunFor(0.25);
  EXPECT_TRUE(Screen(kPlayerPanel)->element()->shown());
}

TEST_F(MenuTest, TheBarFollowsTheState) {
  Boot();
  WaitShown(kWaitPanel);
  EXPECT_TRUE(m().lanBtn->shown());
  EXPECT_FALSE(m().backBtn->shown());
  EXPECT_TRUE(m().menuBtn->shown());
  EXPECT_TRUE(m().ratingbtn->shown());
  m().OnStart();
  app.Step();
  EXPECT_FALSE(m().lanBtn->shown());
  EXPECT_TRUE(m().backBtn->shown());
  m().OnPlayer(2);
  // Mode 1, a poem for each player, is what takes the leaderboard button off the bar. The frame
  // that follows is needed because the bar is compared after the menu has run, not straight after
  // the handler.
  m().OnMultiTheme(1);
  app.Step();
  EXPECT_FALSE(m().ratingbtn->shown());
}

// Walks the whole scene, templates' copies included, once every list is built.
TEST_F(MenuTest, EveryButtonIsFingerSizedAndHoldsItsLabel) {
  Boot();
  m().OnPlayer(1);
  m().OnTheme(0);
  WaitShown(kPoemPanel);
  // The rectangles are read directly below, so the layout has to be up to date first.
  app.engine().UpdateLayout();
  int buttons = 0;
  // A lambda cannot call itself by name while its type is being deduced, so it is handed to itself
  // as self. MenuShade is left out of the checks and the count, but its children are still walked.
  auto walk = [&](auto&& self, const Element& e) -> void {
    const bool press = e.GetComponent<Button>() || e.GetComponent<Toggle>();
    if (press && e.name() != "MenuShade") {
      ++buttons;
      const Rect r = e.WorldRect();
      EXPECT_GE(r.h, 96) << e.name();
      for (Label* l : e.GetComponentsInChildren<Label>()) {
        const Rect t = l->element()->WorldRect();
        // The label's rectangle must lie inside the button's on all four sides; touching the edge
        // is allowed.
        EXPECT_TRUE(t.x >= r.x && t.y >= r.y && t.x + t.w <= r.x + r.w && t.y + t.h <= r.y + r.h)
            << e.name() << "/" << l->element()->name() << " spills out";
        EXPECT_TRUE(l->bestFit) << e.name() << "/" << l->element()->name();
      }
    }
    for (auto& ch : e.children()) self(self, *ch);
  };
  for (auto& r : app.engine().roots()) walk(walk, *r);
  // Keeps the test from passing on an empty scene, where no check above would ever run. The 8
  // stands for the theme buttons, and the total has to be above 48, so the poem list must have
  // been built as well.
  EXPECT_GT(buttons, 8 + 40);  // the theme and poem buttons among them
}

TEST_F(MenuTest, AButtonLooksPressedWhileHeldAndRecoversAfter) {
  Boot();
  WaitShown(kWaitPanel);
  for (const char* name : {"StartBtn", "MenuBtn"}) {
    Element* b = Find(name);
    const Color rest = b->GetComponent<Image>()->color;
    app.engine().PointerDown(1, b->WorldRect().Center());
    app.Step();
    // Compared with the colour read before the press, so the test holds for any palette. One frame
    // is allowed in each direction: the old colour must be back exactly a frame after the release.
    EXPECT_NE(b->GetComponent<Image>()->color, rest) << name;
    app.engine().PointerUp(1, b->WorldRect().Center());
    app.Step();
    EXPECT_EQ(b->GetComponent<Image>()->color, rest) << name;
  }
}

TEST_F(MenuTest, ThePullOutMenuSlidesOpenAndClosed) {
  Boot();
  WaitShown(kWaitPanel);
  Element* drawer = Find("MenuDrawer");
  const float closed = drawer->anchoredPosition.x;
  Tap("MenuBtn");
  app.RunFor(0.5);
  EXPECT_TRUE(m().isMenu);
  EXPECT_TRUE(m().MenuAnim->GetBool("Open"));
  // Open lies to the left: x has to fall by more than 400. The next check wants the right edge of
  // the settings button within the design width, so that it can be tapped.
  EXPECT_LT(drawer->anchoredPosition.x, closed - 400);
  EXPECT_TRUE(Find("SettingBtn")->WorldRect().x + Find("SettingBtn")->WorldRect().w <= kDesignWidth);
  Tap("SettingBtn");  // opens the settings and closes the menu
  app.RunFor(1.5);
  EXPECT_FALSE(m().isMenu);
  // An exact comparison: the closing slide has to end on the very position it started from, or the
  // drawer would creep with each use.
  EXPECT_EQ(drawer->anchoredPosition.x, closed);
  EXPECT_EQ(m().nowState, MenuState::Setting);
  EXPECT_EQ(m().backState, MenuState::Wait);
}

TEST_F(MenuTest, TheSettingsSwitchMusicAndOpenTheContactLink) {
  Boot();
  m().OnSetting();
  WaitShown(kSettingPanel);
  ASSERT_TRUE(c().isMusic);
  EXPECT_TRUE(m().MusicStatetog->isOn);
  Tap("MusicStatetog");
  EXPECT_FALSE(c().isMusic);
  // The choice must reach the saved preferences as 0, besides the Controller's flag and the toggle
  // itself.
  EXPECT_EQ(app.prefs.values.at("Music"), 0);
  EXPECT_FALSE(m().MusicStatetog->isOn);
  Tap("ContactBtn");
  ASSERT_EQ(app.links.opened.size(), 1u);
  // rfind with position 0 tests for a prefix. "mailto:" has 7 characters, so a length above 8 asks
  // for at least two more behind it.
  EXPECT_EQ(app.links.opened[0].rfind("mailto:", 0), 0u);
  EXPECT_GT(app.links.opened[0].size(), 8u);
}

// ---------------------------------------------------------------- language

struct LanguageCase {
  const char* name;
  MenuState where;
  const char* themeLabelAfter;
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class MenuLanguage : public MenuTest, public ::testing::WithParamInterface<LanguageCase> {};

// Both rows begin with theme buttons made in Chinese. The start button reads "Start" a frame after
// the switch in either row, but the theme label changes at once only in the settings; from Wait it
// keeps its Chinese text until the list is entered again.
TEST_P(MenuLanguage, SwitchesTextsAtOnceAndThemeLabelsOnlyInTheSettings) {
  const LanguageCase& l = GetParam();
  Boot();
  m().OnPlayer(1);  // makes the theme buttons
  app.RunFor(0.6);
  ASSERT_EQ(ThemeLabel(0), "五言絕句");
  if (l.where == MenuState::Setting)
    m().OnSetting();
  else
    m().nowState = l.where;
  app.RunFor(0.6);
  Label* start = Find("StartBtn")->GetComponentInChildren<Label>();
  ASSERT_EQ(start->text, "開始");
  m().OnChangeLanguage();
  EXPECT_EQ(c().lng, Lng::Eng);
  EXPECT_EQ(app.prefs.values.at("Lng"), 1);
  app.Step();
  EXPECT_EQ(start->text, "Start");
  EXPECT_EQ(ThemeLabel(0), l.themeLabelAfter);
}

INSTANTIATE_TEST_SUITE_P(Where, MenuLanguage,
                         ::testing::Values(LanguageCase{"InWait", MenuState::Wait, "五言絕句"},
                                           LanguageCase{"InSetting", MenuState::Setting, "Five-character quatrains"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, TheControllersFirstFrameBuildsTheButtonsOfAMenuThatAlreadyExists) {
  RegisterScenes(app.engine());
  // Puts the Controller and the menu into one scene, unlike Boot, where the Controller's first
  // frame finds no menu. Here that first frame has to fill the theme list itself.
  app.engine().RegisterScene("OpeningAndMenu", [](Engine& e) {
    BuildOpeningScene(e);
    BuildMenuScene(e);
  });
  app.engine().LoadSceneNow("OpeningAndMenu");
  ASSERT_TRUE(m().themeNameTextList.empty());
  app.Step();
  ASSERT_EQ(m().themeNameTextList.size(), 8u);
  EXPECT_EQ(ThemeLabel(7), "宋詩");
  // As many children as labels: the buttons were made once, not a second time by the menu's own
  // first frame.
  EXPECT_EQ(m().themeParent->childCount(), 8u);
}

// After a language change on the title screen every way into the theme list shows the
// new language, the two-player one too (it builds no buttons of its own).
TEST_F(MenuTest, ThemeButtonsTakeTheLanguageOnEveryWayIn) {
  Boot();
  m().OnPlayer(1);  // the buttons are made in Chinese
  app.RunFor(1);
  ASSERT_EQ(ThemeLabel(0), "五言絕句");
  // Two Backs lead from Theme over Player to Wait. Each needs time to finish, since a Back pressed
  // during a panel change only clicks.
  for (int i = 0; i < 2; ++i) {
    m().OnBack();
    app.RunFor(1);
  }
  ASSERT_EQ(m().nowState, MenuState::Wait);
  m().OnChangeLanguage();
  app.Step();
  m().OnStart();
  app.RunFor(1);
  m().OnPlayer(2);
  app.RunFor(1);
  m().OnMultiTheme(0);
  app.RunFor(1);
  ASSERT_EQ(m().nowState, MenuState::Theme);
  EXPECT_EQ(ThemeLabel(0), "Five-character quatrains");
}

// One player after a two-player game of one poem each: the mode does not carry over, so
// the leaderboard button is back.
TEST_F(MenuTest, OnePlayerClearsTheTwoPlayerModeOfAnEarlierGame) {
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();
  // Set by hand as a two-player game with separate poems leaves them. With isgame set the menu
  // opens at the theme list, and player 2 makes the first Back go to the mode choice.
  c().isgame = true;
  c().player = 2;
  c().isMultiTheme = true;
  ToMenu();
  app.RunFor(1);
  EXPECT_FALSE(m().ratingbtn->shown());
  m().OnBack();  // to the two-player mode choice
  app.RunFor(1);
  m().OnBack();  // to the player count
  app.RunFor(1);
  ASSERT_EQ(m().nowState, MenuState::Player);
  m().OnPlayer(1);
  app.Step();
  // The mode is held twice, in the menu and in the Controller, and both copies have to be cleared.
  EXPECT_FALSE(m().isMultiTheme);
  EXPECT_FALSE(c().isMultiTheme);
  EXPECT_TRUE(m().ratingbtn->shown());
}

// Two players, one poem each: player 2 goes back to the themes after player 1 has chosen.
struct RechooseCase {
  const char* name;
  int secondTheme;  // the theme taken on the way back
  std::vector<int> poemsAfter;  // the poems tapped after it
  int theme, poem1, poem2;      // what the game is handed
  bool bothChooseAgain;
};
void PrintTo(const RechooseCase& c, std::ostream* os) { *os << c.name; }

class MenuRechoose : public MenuTest, public ::testing::WithParamInterface<RechooseCase> {};

// A poem number is an index into one theme's list, so it means nothing in another. In the first
// row player 1 takes poem 38 of theme 7, then theme 0 is opened: both choose again and the game
// gets 1 and 2. In the second row theme 7 is opened again, so 38 stays and only player 2 taps,
// giving 38 and 5.
TEST_P(MenuRechoose, EachPlayersPoemIsTheOneChosenInTheThemeTheGameUses) {
  const RechooseCase& r = GetParam();
  Boot();
  m().OnStart();
  app.RunFor(1);
  m().OnPlayer(2);
  app.RunFor(1);
  m().OnMultiTheme(1);
  WaitShown(kThemePanel);
  m().OnTheme(7);
  WaitShown(kPoemPanel);
  m().OnPoem(38);  // player 1's poem of theme 7 (theme 0 has fewer poems)
  // Counted from 0, so 1 means that it is player 2's turn.
  ASSERT_EQ(m().nowPlayerSelect, 1);
  m().OnBack();
  WaitShown(kThemePanel);
  m().OnTheme(r.secondTheme);
  WaitShown(kPoemPanel);
  EXPECT_EQ(m().isRechoosing, r.bothChooseAgain);
  EXPECT_EQ(m().playerPoemTitleTxt->text, r.bothChooseAgain ? "玩家一" : "玩家二");
  if (m().rechooseTxt) {
    EXPECT_EQ(m().rechooseTxt->element()->shown(), r.bothChooseAgain);
  }
  for (int p : r.poemsAfter) m().OnPoem(p);
  EXPECT_EQ(m().nowState, MenuState::Level);
  EXPECT_FALSE(m().isRechoosing);
  EXPECT_EQ(c().theme, r.theme);
  EXPECT_EQ(c().player1_PoemNo, r.poem1);
  EXPECT_EQ(c().player2_PoemNo, r.poem2);
  const size_t poems = PoemTitles((*c().poemName)[static_cast<size_t>(r.theme)]).size();
  // The cast turns a negative number into a huge one, so this single check catches both ends of
  // the range.
  EXPECT_LT(static_cast<size_t>(c().player1_PoemNo), poems);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuRechoose,
                         ::testing::Values(RechooseCase{"AnotherThemeSendsBothBackToChoose", 0, {1, 2}, 0, 1, 2, true},
                                           RechooseCase{"TheSameThemeKeepsPlayer1sPoem", 7, {5}, 7, 38, 5, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- after a game

TEST_F(MenuTest, AfterAGameOpensAtTheThemeListWithThePreviousChoicesFadingInTwice) {
  // Boot is not used here: the Controller's fields have to be set after its first frame but before
  // the menu's, which reads them.
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();
  c().isgame = true;
  c().player = 2;
  c().theme = 4;
  c().isMultiTheme = true;
  c().lng = Lng::Eng;
  ToMenu();
  EXPECT_EQ(m().nowState, MenuState::Theme);
  EXPECT_EQ(m().player, 2);
  EXPECT_EQ(m().theme, 4);
  EXPECT_TRUE(m().isMultiTheme);
  EXPECT_EQ(m().nowPlayerSelect, 0);
  ASSERT_EQ(m().themeNameTextList.size(), 8u);
  EXPECT_EQ(ThemeLabel(0), "Five-character quatrains");
  EXPECT_EQ(m().themeParent->localPosition().y, 0);
  EXPECT_FALSE(m().ratingbtn->shown());
  Panel* themes = Screen(kThemePanel);
  EXPECT_TRUE(themes->element()->shown());
  // One frame of a fade that gains 1.2 a second: at 60 frames a second that is 1.2 / 60 = 0.02.
  EXPECT_NEAR(themes->alpha, app.frameTime * 1.2f, 1e-4);
  // The first pass sees Wait -> Theme too: 0.45 s later the panel fades in again from 0.
  float lowest = 1;
  // By 0.44 s the first fade has come to about 0.5, above the 0.45 asked for, and soon after 0.46
  // s the second is still near 0. Frames between the two times are not sampled, because the
  // restart may fall on either side of them.
  float highestBefore = 0;
  while (app.engine().time() < 0.6) {
    app.Step();
    if (app.engine().time() < 0.44) highestBefore = std::max(highestBefore, themes->alpha);
    if (app.engine().time() > 0.46) lowest = std::min(lowest, themes->alpha);
  }
  EXPECT_GT(highestBefore, 0.45f);
  EXPECT_LT(lowest, 0.05f);
  WaitShown(kThemePanel);
  EXPECT_FALSE(Screen(kWaitPanel)->element()->shown());
}

// ---------------------------------------------------------------- poem list

TEST_F(MenuTest, ThePoemListIsRebuiltOnReEntryWithTheSamePoemNumbers) {
  Boot();
  m().OnPlayer(1);
  app.RunFor(0.6);
  m().OnTheme(5);
  WaitShown(kPoemPanel);
  const std::vector<int> first = PoemNumbers();
  const size_t poems = PoemTitles((*c().poemName)[5]).size();
  ASSERT_EQ(first.size(), poems);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], static_cast<int>(i));
  // Kept only as an address to compare with later. The rebuild replaces the button, so the pointer
  // must not be followed after it.
  Element* oldFirst = Find("Poem0");
  m().OnPoem(2);
  WaitShown(kLevelPanel);
  m().OnBack();
  app.RunFor(0.3);
  // Coming back to the list builds it anew, so 0.3 s after Back the menu is loading and offers no
  // Back button.
  EXPECT_TRUE(m().isloading);
  EXPECT_FALSE(m().backBtn->shown());
  WaitShown(kPoemPanel);
  EXPECT_EQ(PoemNumbers(), first);
  EXPECT_NE(Find("Poem0"), oldFirst);
  EXPECT_EQ(Find("Poem1")->GetComponentsInChildren<Label>()[0]->text, PoemTitles((*c().poemName)[5])[1].title);
}

TEST_F(MenuTest, ThePoemPanelWaitsForTheWholeListAndThenOneAndAHalfSeconds) {
  Boot();
  m().OnPlayer(1);
  m().OnTheme(0);
  for (int i = 0; i < 60 && !m().poemListBuilding(); ++i) app.Step();  // the panel change starts the build
  ASSERT_TRUE(m().poemListBuilding());
  const size_t poems = PoemTitles((*c().poemName)[0]).size();
  // One button a frame.
  const size_t made = PoemNumbers().size();
  ASSERT_GE(made, 1u);
  // Stops one short of the full list. With 40 poems and 1 made, 38 steps give 39 buttons and the
  // next frame gives the 40th.
  app.Step(static_cast<int>(poems - made) - 1);
  EXPECT_EQ(PoemNumbers().size(), poems - 1);
  app.Step();
  EXPECT_EQ(PoemNumbers().size(), poems);
  // The panel is due 1.5 s after the last button: still hidden at 1.4 s, in sight at 1.6 s.
  app.RunFor(1.4);
  EXPECT_FALSE(Screen(kPoemPanel)->element()->shown());
  app.RunFor(0.2);
  EXPECT_TRUE(Screen(kPoemPanel)->element()->shown());
  EXPECT_FALSE(m().isloading);
}

struct EntryCase {
  const char* name;
  // Commas separate poems and a bar separates title from author: "無題,春曉|孟浩然" is two poems, the
  // first with an empty author.
  std::string entry;
  std::vector<std::pair<std::string, std::string>> buttons;  // title, author
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class MenuPoemEntries : public MenuTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MenuPoemEntries, BuildButtonsFromWhatTheEntryHolds) {
  const EntryCase& e = GetParam();
  Boot();
  (*c().poemName)[1] = e.entry;
  m().OnPlayer(1);
  m().OnTheme(1);
  // Also matters for the empty entry: a theme without poems makes no buttons, yet its panel must
  // come in and the loading must end.
  WaitShown(kPoemPanel);
  std::vector<PoemBtnController*> got = m().poemParent->GetComponentsInChildren<PoemBtnController>();
  ASSERT_EQ(got.size(), e.buttons.size());
  for (size_t i = 0; i < got.size(); ++i) {
    std::vector<Label*> labels = got[i]->element()->GetComponentsInChildren<Label>();
    EXPECT_EQ(labels[0]->text, e.buttons[i].first);
    EXPECT_EQ(labels[1]->text, e.buttons[i].second);
    EXPECT_EQ(got[i]->poemNo, static_cast<int>(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MenuPoemEntries,
    ::testing::Values(EntryCase{"OnePoem", "春曉|孟浩然", {{"春曉", "孟浩然"}}},
                      EntryCase{"NoBarMeansAllTitle", "無題,春曉|孟浩然", {{"無題", ""}, {"春曉", "孟浩然"}}},
                      EntryCase{"ThemeWithoutPoems", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, ANewPoemListBuildEndsTheOneStillRunning) {
  Boot();
  m().OnPlayer(1);
  app.RunFor(0.6);
  m().theme = 0;
  m().LoadPoem();
  // At one button a frame this leaves the first build unfinished when the second starts. If it
  // went on, buttons of theme 0 would mix with those of theme 5 and the numbers would no longer
  // run from 0 without a gap.
  app.Step(5);
  m().theme = 5;
  m().LoadPoem();
  app.RunFor(4);
  const size_t poems = PoemTitles((*c().poemName)[5]).size();
  const std::vector<int> numbers = PoemNumbers();
  ASSERT_EQ(numbers.size(), poems);
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i));
  EXPECT_EQ(Find("Poem0")->GetComponentsInChildren<Label>()[0]->text, PoemTitles((*c().poemName)[5])[0].title);
  EXPECT_FALSE(m().poemListBuilding());
}

TEST_F(MenuTest, AScreenLeftAndEnteredAgainQuicklyEndsShown) {
  Boot();
  m().OnStart();
  WaitShown(kPlayerPanel);
  m().OnBack();
  // The two checks below make sure the panel is caught halfway, shown but no longer at full alpha.
  // A fade-out that ran on to its end after the second OnStart would hide the screen just entered.
  app.RunFor(0.25);  // the player panel is fading out
  ASSERT_TRUE(Screen(kPlayerPanel)->element()->shown());
  ASSERT_LT(Screen(kPlayerPanel)->alpha, 1);
  m().OnStart();
  app.RunFor(2);
  EXPECT_TRUE(Screen(kPlayerPanel)->element()->shown());
  EXPECT_EQ(Screen(kPlayerPanel)->alpha, 1);
  EXPECT_FALSE(Screen(kWaitPanel)->element()->shown());
}


// Back on the title screen asks whether to quit only where the program can end itself; a
// browser page cannot, so there the key leaves the title screen as it is.
struct TitleBackCase {
  const char* name;
  bool canEnd;
  const char* answer;  // the button pressed on the question, or none
  int quits;
};
void PrintTo(const TitleBackCase& k, std::ostream* os) { *os << k.name; }

class TitleBackTest : public MenuTest, public ::testing::WithParamInterface<TitleBackCase> {};

TEST_P(TitleBackTest, AsksToQuitWhereTheProgramCanEnd) {
  const TitleBackCase& k = GetParam();
  // Taken away before Boot, so the menu never meets an exit service in the browser row.
  if (!k.canEnd) app.engine().services().exit = nullptr;
  Boot();
  WaitShown(0);
  app.engine().KeyBack();
  app.Step();
  EXPECT_EQ(m().QuitAskOpen(), k.canEnd);
  if (k.answer) Tap(k.answer);
  app.RunFor(1);
  // Either answer has to close the question. The headless exit only counts the request, so the
  // test goes on after QuitBtn and finds the title screen still there.
  EXPECT_FALSE(m().QuitAskOpen());
  EXPECT_EQ(m().nowState, MenuState::Wait);
  EXPECT_FALSE(m().isback);  // nothing pending: the next screen comes as after any press
  EXPECT_EQ(app.exit.quits, k.quits);
}

INSTANTIATE_TEST_SUITE_P(Title, TitleBackTest,
                         ::testing::Values(TitleBackCase{"DesktopQuit", true, "QuitBtn", 1},
                                           TitleBackCase{"DesktopStay", true, "StayBtn", 0},
                                           TitleBackCase{"Browser", false, nullptr, 0}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pt
