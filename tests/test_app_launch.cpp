// Starting straight into a game from the command line, and the autoplayer that solves it
// through the engine's pointer dispatch.
#include <gtest/gtest.h>

#include "core/controller.h"
#include "fixtures.h"
#include "game/game_controller.h"
#include "platform/headless/headless.h"
#include "app/launch.h"
#include "app/options.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

// Follows a launch from the command line to a finished game. ParseOptions checks the arguments
// against each other, ValidateLaunch checks the chosen numbers against the library, and
// ApplyLaunch acts on the choice. The first two have tests of their own; the Autoplay cases run
// all three in that order on a headless engine and step it until the log reports a result. The
// poem counts expected in the messages follow from the texts added here, so a change to them means
// a change to those checks.
void AddThemes(MemoryResources& res) {
  fixtures::AddThemes(res,
                      {"春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。",
                       "天干\u3000無名|甲乙丙丁戊，己庚辛壬癸。「子丑」寅卯辰。"},
                      {"一句\u3000無名|甲乙丙丁戊。"});
}

struct ParseCase {
  std::vector<std::string> args;
  std::string errorPart;  // expected in the message; empty when the command line is fine
};

TEST(LaunchArgs, AreRowsOfTheOptionTableCheckedTogether) {
  // Both "--name value" and "--name=value" are accepted. Limits are tried one step past the end:
  // theme 8 where 7 is the last, level 3 where 2 is. A theme of -1 is refused as not being a whole
  // number, with the same message as "x". In the last row the flag's unwanted value is reported
  // although --theme, --poem and --level are missing too.
  const ParseCase cases[] = {
      {{"--frames", "10"}, ""},
      {{"--scene", "Game", "--theme", "1", "--poem", "2", "--level", "0", "--frames", "5"}, ""},
      {{"--scene=GameMultiPlay", "--theme=0", "--poem=1", "--multi-theme", "--poem2=0", "--level=2"}, ""},
      {{"--scene", "Menu"}, "--scene wants Game or GameMultiPlay"},
      {{"--scene", "Game", "--theme", "x", "--poem", "0", "--level", "0"}, "--theme wants a whole number"},
      {{"--scene", "Game", "--theme", "-1", "--poem", "0", "--level", "0"}, "--theme wants a whole number"},
      {{"--scene", "Game", "--theme", "8", "--poem", "0", "--level", "0"}, "expected 0 to 7"},
      {{"--scene", "Game", "--theme", "0", "--poem", "0", "--level", "3"}, "--level wants 0 (Easy)"},
      {{"--scene", "Game", "--theme", "0", "--level", "0"}, "needs --poem"},
      {{"--scene", "Game", "--theme", "0", "--poem"}, "--poem needs a value"},
      {{"--scene", "Game", "--theme", "0", "--poem", "0", "--level", "0", "--multi-theme", "--poem2", "1"},
       "belong to --scene GameMultiPlay"},
      {{"--scene", "GameMultiPlay", "--theme", "0", "--poem", "0", "--level", "0", "--poem2", "1"}, "go together"},
      {{"--theme", "0"}, "need --scene"},
      {{"--autoplay=1", "--scene", "Game"}, "takes no value"},
  };
  for (const ParseCase& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const app::ParseResult r = app::ParseOptions(c.args);
    // Accepted command lines need the exact comparison: searching for an empty part succeeds in
    // any message, so the other branch would let an unexpected error through.
    if (c.errorPart.empty())
      EXPECT_EQ(r.error, "");
    else
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
  }
  // The numbers 3, 1, 4, 2 and 7 all differ, so a value stored in the wrong field shows up.
  const app::ParseResult r = app::ParseOptions({"--scene=GameMultiPlay", "--theme=3", "--poem=1", "--multi-theme",
                                                "--poem2=4", "--level=2", "--autoplay", "--frames", "7"});
  ASSERT_EQ(r.error, "");
  const app::LaunchChoice& choice = r.options.launch;
  EXPECT_TRUE(choice.requested());
  EXPECT_EQ(choice.scene, "GameMultiPlay");
  EXPECT_EQ(choice.theme, 3);
  EXPECT_EQ(choice.poem, 1);
  EXPECT_EQ(choice.poem2, 4);
  EXPECT_EQ(choice.level, 2);
  EXPECT_TRUE(choice.multiTheme);
  EXPECT_TRUE(choice.autoplay);
  EXPECT_EQ(r.options.frames, 7u);
  EXPECT_FALSE(app::ParseOptions({}).options.launch.requested());
  EXPECT_NE(app::HelpText("poem-tiles").find("--scene NAME"), std::string::npos);
}

TEST(LaunchArgs, ValuesAreCheckedAgainstTheLibrary) {
  MemoryResources res;
  AddThemes(res);
  // A poem2 of -1 asks for a one-player launch. Any other value used here sets the scene and
  // multiTheme to match, so that the library check is what decides the result. The resources are
  // captured by reference, so a text erased later is gone for the next call.
  auto check = [&](int theme, int poem, int poem2, std::string* error) {
    app::LaunchChoice c;
    c.scene = poem2 >= 0 ? "GameMultiPlay" : "Game";
    c.theme = theme;
    c.poem = poem;
    c.poem2 = poem2;
    c.multiTheme = poem2 >= 0;
    c.level = 0;
    return app::ValidateLaunch(c, res, *error);
  };
  std::string error;
  EXPECT_EQ(check(0, 1, -1, &error), 0) << error;
  EXPECT_EQ(check(7, 0, -1, &error), 0) << error;
  // Poem numbers start at 0: theme 0 has two poems, so 1 passes above and 2 is the first to be
  // refused.
  EXPECT_EQ(check(0, 2, -1, &error), app::kLaunchBadUsage);
  EXPECT_NE(error.find("--poem 2: theme 0 has 2 poem(s), 0 to 1"), std::string::npos) << error;
  EXPECT_EQ(check(0, 0, 5, &error), app::kLaunchBadUsage);
  EXPECT_NE(error.find("--poem2 5"), std::string::npos) << error;
  // This comes last because it changes the library for every check after it. Only this one text is
  // erased, and theme 7 was accepted above, yet the message counts 3 themes (0 to 2): the count
  // ends at the first gap.
  res.texts.erase("Data4_1");  // the library ends before theme 3
  EXPECT_EQ(check(3, 0, -1, &error), app::kLaunchBadUsage);
  EXPECT_NE(error.find("3 theme(s)"), std::string::npos) << error;
}

struct AutoplayCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits, without
  // spaces.
  const char* name;
  std::vector<std::string> args;
  int players;
};
void PrintTo(const AutoplayCase& c, std::ostream* os) { *os << c.name; }


class Autoplay : public ::testing::TestWithParam<AutoplayCase> {};

TEST_P(Autoplay, SolvesThePoemThroughPointerEvents) {
  HeadlessApp app;
  AddThemes(app.resources);
  RegisterScenes(app.engine());
  const app::ParseResult parsed = app::ParseOptions(GetParam().args);
  ASSERT_EQ(parsed.error, "");
  const app::LaunchChoice& choice = parsed.options.launch;
  std::string error;
  ASSERT_EQ(app::ValidateLaunch(choice, app.resources, error), 0) << error;
  app.engine().LoadSceneNow(kFirstScene);
  app::ApplyLaunch(app.engine(), choice);
  // At most 7200 steps, so an autoplayer that gets stuck fails the assertion below instead of
  // hanging the test.
  for (int i = 0; i < 60 * 120 && !app.log.Contains("autoplay: result reached"); ++i) app.Step();
  ASSERT_TRUE(app.log.Contains("autoplay: result reached"));
  EXPECT_EQ(app.engine().sceneName(), GetParam().players == 2 ? "GameMultiPlay" : "Game");
  Controller* c = Controller::instate;
  EXPECT_EQ(c->player, GetParam().players);
  EXPECT_EQ(c->theme, choice.theme);
  EXPECT_EQ(c->level, choice.level);
  EXPECT_EQ(c->player1_PoemNo, choice.poem);
  GameController* g = GameController::instate;
  // Stops the test here, since the lines below read through the pointer.
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->nowState, GameState::Result);
  EXPECT_EQ(g->player1_.CorrectTxt->text, "100%");
  EXPECT_TRUE(app.log.Contains("result: board=1"));
  if (GetParam().players == 2) {
    EXPECT_TRUE(g->player2_.isComplete);
    EXPECT_EQ(g->player2_.CorrectTxt->text, "100%");
    EXPECT_NE(g->player2_.poemData, g->player1_.poemData);  // each its own poem
  }
}

// The second case gives the players poems 1 and 0. With equal numbers, the check that their poem
// data differ could not hold as a sign that --poem2 was used.
INSTANTIATE_TEST_SUITE_P(
    Scenes, Autoplay,
    ::testing::Values(
        AutoplayCase{"OnePlayerHard", {"--scene", "Game", "--theme", "0", "--poem", "0", "--level", "2", "--autoplay"}, 1},
        AutoplayCase{"TwoPlayersOwnPoems",
                     {"--scene", "GameMultiPlay", "--theme", "0", "--poem", "1", "--multi-theme", "--poem2", "0",
                      "--level", "1", "--autoplay"},
                     2}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pt
