// The application controller, the sound player, the localisers, the opening and the result texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/audio_controller.h"
#include "fixtures.h"
#include "core/controller.h"
#include "core/result_text.h"
#include "core/settings.h"
#include "opening/language.h"
#include "opening/opening.h"
#include "platform/file_prefs.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

// Runs the game headlessly and checks its state, stored preferences, sounds and log after driven
// frames. Tests that boot the game first fill in-memory resources, register the scenes, load the
// first scene and step a frame, because the controller splits its theme text on that frame. The
// controller, sound player and localisers are reached through static instate pointers, which
// change as scenes come and go. AppSettings::Current() is also process-wide, so tests that depend
// on it reset or guard it. Later groups check the file-backed preferences in a scratch folder and
// the plain text and percentage helpers directly.
void AddFixtureThemes(MemoryResources& res) {
  const std::string spring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。";
  fixtures::AddThemes(res, {spring}, {spring});
}

// AudioTest builds on this fixture. SetUp leaves the first scene unloaded, so a test can still
// change resources or replace a scene before it calls Boot.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddFixtureThemes(app.resources);
    RegisterScenes(app.engine());
  }
  // After the one step the theme tables exist and the music has started or stopped according to
  // the stored setting.
  void Boot() {
    app.engine().LoadSceneNow(kFirstScene);
    app.Step();
  }
  HeadlessApp app;
};

TEST_F(ControllerTest, FirstRunStoresDefaultsAndBuildsTablesOnTheFirstFrame) {
  // Loads without Boot so that the state between creation and the first frame can be checked.
  app.engine().LoadSceneNow(kFirstScene);
  Controller* c = Controller::instate;
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isMusic);
  EXPECT_EQ(c->lng, Lng::Chs);
  // Comparing the whole map also proves that no further key is written on a first run.
  EXPECT_EQ(app.prefs.values, (std::map<std::string, int>{{"Music", 1}, {"Lng", 0}}));
  EXPECT_FALSE(c->poemName.has_value());  // split on the first frame, not before
  app.Step();
  ASSERT_TRUE(c->poemName && c->themeName && c->themeName_Eng && c->poemContent);
  // With both fixture lists present there are eight themes. The test that removes Data4_1 is left
  // with four.
  EXPECT_EQ(c->themeName->size(), 8u);
  EXPECT_EQ((*c->themeName_Eng)[1], "Theme 2");
}

TEST(ControllerPrefs, StoredValuesAreRestored) {
  struct Case {
    int music, lng;
    bool isMusic;
    Lng want;
  };
  // Music counts as on for exactly 1, so the stored 7 means off, and it stays 7 in the store. A
  // stored language of 1 means Eng and 0 means Chs.
  for (Case k : {Case{0, 1, false, Lng::Eng}, Case{1, 0, true, Lng::Chs}, Case{7, 0, false, Lng::Chs}}) {
    HeadlessApp a;
    AddFixtureThemes(a.resources);
    RegisterScenes(a.engine());
    a.prefs.values = {{"Music", k.music}, {"Lng", k.lng}};
    a.engine().LoadSceneNow(kFirstScene);
    a.Step();
    EXPECT_EQ(Controller::instate->isMusic, k.isMusic) << k.music;
    EXPECT_EQ(Controller::instate->lng, k.want);
    EXPECT_EQ(a.prefs.values.at("Music"), k.music);  // a value other than 1 is not corrected
    // Music off: stopped on the first frame and effects stay silent.
    EXPECT_EQ(a.audio.music.IsPlaying(), k.isMusic);
    // The effect is requested after the first frame, when the sound player has already taken over
    // the music setting. With music off the request leaves the effects channel silent.
    AudioController::instate->PlaySound(kClickSound);
    EXPECT_EQ(a.audio.effects.IsPlaying(), k.isMusic);
  }
}

TEST_F(ControllerTest, ASecondControllerIsDestroyedAndTheFirstKeepsItsState) {
  Boot();
  Controller* first = Controller::instate;
  AudioController* audio = AudioController::instate;
  // Neither number is a starting value the test relies on. They mark this instance, so a
  // replacement or a reset would show below.
  first->theme = 5;
  first->player = 2;
  app.prefs.values.clear();  // a second creation must not read or write the store
  // Loading the first scene again creates a second controller beside the one that survived the
  // scene change. The steps let the load happen and the duplicate go.
  app.engine().LoadScene(kFirstScene);
  app.Step(3);
  EXPECT_EQ(Controller::instate, first);
  EXPECT_EQ(AudioController::instate, audio);
  EXPECT_EQ(first->theme, 5);
  EXPECT_EQ(first->player, 2);
  EXPECT_TRUE(app.prefs.values.empty());
  int controllers = 0;
  // Counts through the roots of the whole engine, since a leftover duplicate could sit under a
  // different root from the surviving controller.
  for (auto& r : app.engine().roots()) controllers += static_cast<int>(r->GetComponentsInChildren<Controller>().size());
  EXPECT_EQ(controllers, 1);
}

TEST_F(ControllerTest, InstatePointersNeverDangle) {
  Boot();
  EXPECT_NE(Language_ImageController::instate, nullptr);
  // The blank scene has no localisers of its own, so their pointers must become null. Otherwise
  // they would still point at components destroyed with the opening scene.
  app.engine().RegisterScene("Blank", [](Engine& e) { e.CreateRoot("blank"); });
  app.engine().LoadScene("Blank");
  app.Step();
  EXPECT_EQ(Language_ImageController::instate, nullptr);  // went with the opening scene
  EXPECT_EQ(Language_TextController::instate, nullptr);
  EXPECT_NE(Controller::instate, nullptr);  // survives
}

TEST_F(ControllerTest, SetMusicTwiceReturnsToTheStart) {
  Boot();
  Controller* c = Controller::instate;
  ASSERT_TRUE(c->isMusic);
  c->SetMusic();
  EXPECT_FALSE(c->isMusic);
  EXPECT_EQ(app.prefs.values.at("Music"), 0);
  EXPECT_FALSE(app.audio.music.IsPlaying());
  c->SetMusic();
  EXPECT_TRUE(c->isMusic);
  EXPECT_EQ(app.prefs.values.at("Music"), 1);
  EXPECT_TRUE(app.audio.music.IsPlaying());
  c->lng = Lng::Eng;
  // SetLng stores whatever lng holds at the time, so the member has to be assigned first. Eng is
  // stored as 1.
  c->SetLng();
  EXPECT_EQ(app.prefs.values.at("Lng"), 1);
}

TEST_F(ControllerTest, ToGameChoosesTheSceneAndSetsIsgame) {
  std::vector<std::string> built;
  // These builders stand in for the game scenes registered in SetUp and just record which name was
  // loaded: one player gives "Game", two give "GameMultiPlay".
  app.engine().RegisterScene("Game", [&](Engine&) { built.push_back("Game"); });
  app.engine().RegisterScene("GameMultiPlay", [&](Engine&) { built.push_back("GameMultiPlay"); });
  Boot();
  Controller* c = Controller::instate;
  EXPECT_FALSE(c->isgame);
  c->player = 1;
  c->ToGame();
  app.Step();
  c->player = 2;
  c->ToGame();
  app.Step();
  EXPECT_EQ(built, (std::vector<std::string>{"Game", "GameMultiPlay"}));
  EXPECT_TRUE(c->isgame);
  c->Tomenu();
  app.Step();
  EXPECT_EQ(app.engine().sceneName(), "Menu");
  // Going back to the menu does not clear isgame. Once a game has been entered it stays set.
  EXPECT_TRUE(c->isgame);
}

TEST_F(ControllerTest, MissingThemeFileIsLoggedAndTheGameStillStarts) {
  // Has to come before Boot, which reads the theme texts.
  app.resources.texts.erase("Data4_1");
  Boot();
  EXPECT_TRUE(app.log.Contains("Data4_1"));
  ASSERT_TRUE(Controller::instate->themeName.has_value());
  EXPECT_EQ(Controller::instate->themeName->size(), 4u);
  // The opening takes about 6 seconds, two screens of 3 each, so 6.5 is enough to reach the menu.
  app.RunFor(6.5);
  EXPECT_EQ(app.engine().sceneName(), "Menu");
}

// ---------------------------------------------------------------- audio

class AudioTest : public ControllerTest {
 protected:
  // The base SetUp must run first, because Boot needs its themes and scenes. Clips last 0.5
  // seconds here, which the waits in the tests are measured against: 0.6 outlasts one effect.
  void SetUp() override {
    ControllerTest::SetUp();
    app.audio.defaultLength = 0.5;
    Boot();
    a = AudioController::instate;
    ASSERT_NE(a, nullptr);
  }
  AudioController* a = nullptr;
};

TEST_F(AudioTest, ARequestWhileOnePlaysIsDropped) {
  a->PlaySound(kTileSound);
  a->PlaySound(kEndSound);
  // The end sound is missing from the list because the tile sound was still playing. It is neither
  // queued nor played later by itself.
  EXPECT_EQ(app.audio.effects.played, (std::vector<int>{a->soundClip[kTileSound].id}));
  app.RunFor(0.6);
  a->PlaySound(kEndSound);
  EXPECT_EQ(app.audio.effects.played.back(), a->soundClip[kEndSound].id);
  // The end-of-game sound plays by stopping the effect first.
  a->PlaySound(kClickSound);
  // The click above was dropped too, as the end sound was still running. Stopping frees the
  // channel at once, without waiting out the clip.
  a->StopSound();
  a->PlaySound(kEndSound);
  // Five requests have been made and two dropped, which leaves the tile sound and the end sound
  // twice.
  EXPECT_EQ(app.audio.effects.played.size(), 3u);
  EXPECT_EQ(app.audio.effects.played.back(), a->soundClip[kEndSound].id);
}

TEST_F(AudioTest, MusicSwitchGovernsEffectsFromTheNextFrame) {
  EXPECT_TRUE(app.audio.music.IsPlaying());  // starts by itself
  a->PlaySound(kClickSound);
  Controller::instate->SetMusic();  // off while the effect plays
  EXPECT_TRUE(app.audio.effects.IsPlaying());  // plays to its end
  // The sound player picks up the changed switch on a frame, so a step is needed before a new
  // effect is refused.
  app.Step();
  // Outlasts the 0.5 second click. The next request is then refused because of the switch and not
  // because another effect is still playing.
  app.RunFor(1);
  a->PlaySound(kClickSound);
  EXPECT_EQ(app.audio.effects.plays, 1);
  EXPECT_FALSE(app.audio.music.IsPlaying());
  Controller::instate->SetMusic();
  EXPECT_TRUE(app.audio.music.IsPlaying());
}

// ---------------------------------------------------------------- localisers

TEST(Localisers, LanguageChoiceAndImageProportions) {
  HeadlessApp app;
  Element* root = app.engine().CreateRoot("r");
  auto* texts = root->AddComponent<Language_TextController>();
  auto* images = root->AddComponent<Language_ImageController>();
  EXPECT_EQ(Language_TextController::instate, texts);
  Element* le = root->CreateChild("label");
  Label* label = le->AddComponent<Label>();
  // The objects and the two language lists are matched by index: entry 0 of Chs or Eng goes to
  // object 0.
  texts->textObjs = {label};
  texts->Chs = {"開始"};
  texts->Eng = {"Start"};
  Element* ie = root->CreateChild("image");
  ie->size = {200, 80};
  Image* img = ie->AddComponent<Image>();
  images->ImgObjs = {img};
  images->Chs = {Picture{"chs.png", 200, 200}};
  images->Eng = {Picture{"eng.png", 400, 100}};

  // Index 1 selects Eng. Other numbers, negative and out of range included, fall back to Chs.
  for (int i : {0, 2, -1, 7}) {
    texts->ChangeLanguege(i);
    EXPECT_EQ(label->text, "開始") << i;
  }
  texts->ChangeLanguege(1);
  EXPECT_EQ(label->text, "Start");

  images->ChangeLanguege(1);
  // The width stays and the height follows the picture's proportions: 200 * 100 / 400 = 50. The
  // former height of 80 plays no part, which is why a repeated change gives the same size.
  EXPECT_EQ(ie->size, (Vec2{200, 50}));
  EXPECT_EQ(img->picture.path, "eng.png");
  images->ChangeLanguege(1);
  EXPECT_EQ(ie->size, (Vec2{200, 50}));  // twice: unchanged
  images->ChangeLanguege(0);
  // The square picture gives 200 * 200 / 200 = 200.
  EXPECT_EQ(ie->size, (Vec2{200, 200}));
  // A picture that could not be read keeps the height instead of dividing by zero.
  images->Eng = {Picture{"missing.png", 0, 0}};
  images->ChangeLanguege(1);
  EXPECT_EQ(ie->size, (Vec2{200, 200}));
}

// ---------------------------------------------------------------- opening

TEST(OpeningSequence, ThreeScreensShowOnlyTheFirstTwoThenTheMenu) {
  HeadlessApp app;
  // Frames of a tenth of a second keep the run short, but a screen change can land a frame to
  // either side. The checks therefore sit just before and just after the 3 and 6 second marks.
  app.frameTime = 0.1f;
  int menus = 0;
  app.engine().RegisterScene("Menu", [&](Engine&) { ++menus; });
  app.engine().RegisterScene("First", [](Engine& e) {
    Element* root = e.CreateRoot("root");
    auto* o = root->AddComponent<Opening>();
    // The third screen is never expected to show: the menu loads when the second one's time is up.
    // The first step must also hide the screens left shown here.
    for (const char* n : {"s0", "s1", "s2"}) o->canvas.push_back(root->CreateChild(n));  // all left shown
  });
  app.engine().LoadSceneNow("First");
  Element* root = app.engine().roots()[0].get();
  // Gives one digit per screen, 1 for shown, so "010" means that just the second is visible. It
  // reads the First scene's root, so it must not be called once the menu has replaced that scene.
  auto shown = [&] {
    std::string s;
    for (const char* n : {"s0", "s1", "s2"}) s += root->Find(n)->shown() ? "1" : "0";
    return s;
  };
  app.Step();
  EXPECT_EQ(shown(), "100");
  app.RunFor(2.8);
  EXPECT_EQ(shown(), "100");
  app.RunFor(0.3);  // 3.1 s
  EXPECT_EQ(shown(), "010");
  app.RunFor(2.8);  // 5.9 s
  EXPECT_EQ(menus, 0);
  app.RunFor(0.2);  // 6.1 s
  EXPECT_EQ(menus, 1);
}

// ---------------------------------------------------------------- settings and preferences

TEST(FirstRunLanguage, FollowsTheSystemWithChineseAsTheFallback) {
  struct Case {
    const char* setting;
    const char* system;
    Lng want;
  };
  // A setting of chs or eng wins over the system. With "system", zh counts as Chinese alone or
  // before a separator, so "zh-Hant" matches but "zhx" does not. An empty name, C and POSIX say
  // nothing about the user and give Chs, while other languages give Eng.
  for (Case k : {Case{"system", "zh-TW", Lng::Chs}, Case{"system", "zh_HK.UTF-8", Lng::Chs},
                 Case{"system", "zh-Hant", Lng::Chs}, Case{"system", "zh", Lng::Chs}, Case{"system", "en-US", Lng::Eng},
                 Case{"system", "en", Lng::Eng}, Case{"system", "ja-JP", Lng::Eng}, Case{"system", "fr_FR.UTF-8", Lng::Eng},
                 Case{"system", "zu", Lng::Eng}, Case{"system", "zhx", Lng::Eng},  // not Chinese, only starts like it
                 Case{"system", "", Lng::Chs}, Case{"system", "C", Lng::Chs}, Case{"system", "POSIX", Lng::Chs},
                 Case{"chs", "en-US", Lng::Chs}, Case{"eng", "zh-TW", Lng::Eng}})
    EXPECT_EQ(FirstRunLanguage(k.setting, k.system), k.want) << k.setting << " " << k.system;
}

TEST(ControllerPrefs, AFirstRunTakesTheSystemLanguageAndALaterRunKeepsTheStoredOne) {
  struct Case {
    const char* system;
    // Null stands for a first run with an empty store.
    std::optional<int> stored;
    Lng want;
  };
  // An earlier test may have left other settings in force, and a fixed first language would
  // override the system language given here.
  AppSettings::Current() = AppSettings{};
  for (Case k : {Case{"en-GB", std::nullopt, Lng::Eng}, Case{"zh-TW", std::nullopt, Lng::Chs},
                 Case{"", std::nullopt, Lng::Chs}, Case{"en-GB", 0, Lng::Chs}, Case{"zh-TW", 1, Lng::Eng}}) {
    HeadlessApp a;
    AddFixtureThemes(a.resources);
    RegisterScenes(a.engine());
    if (k.stored) a.prefs.values = {{"Music", 1}, {"Lng", *k.stored}};
    // Must be set before the scene is loaded, because the controller chooses its language from it
    // as it starts.
    a.engine().services().systemLanguage = k.system;
    a.engine().LoadSceneNow(kFirstScene);
    a.Step();
    EXPECT_EQ(Controller::instate->lng, k.want) << k.system;
    // On a first run the choice is written back, so a later change of system language does not
    // alter it. On a later run the stored number stays as it was.
    EXPECT_EQ(a.prefs.values.at("Lng"), static_cast<int>(k.want)) << k.system;
  }
}

TEST(Settings, FileValuesEnvironmentOverridesAndBadValues) {
  std::vector<std::string> problems;
  // Good lines still count when others are bad. The address loses its trailing space and slash,
  // and the refused e-mail leaves the default in place.
  AppSettings s = AppSettings::Parse(
      "# comment\nservice_url = https://scores.example.test/ \nversion=0.9\ndevice = IOS\nnoise\ncolour = red\n"
      "contact_email = not-an-address\n",
      &problems);
  EXPECT_EQ(s.serviceUrl, "https://scores.example.test");
  EXPECT_FLOAT_EQ(s.version, 0.9f);
  EXPECT_EQ(s.device, "IOS");
  EXPECT_EQ(s.contactEmail, AppSettings{}.contactEmail);
  EXPECT_EQ(problems.size(), 3u);  // the line without '=', the unknown key, the bad address

  problems.clear();
  std::map<std::string, std::string> env = {{"POEM_TILES_VERSION", "abc"}, {"POEM_TILES_DEVICE", "Android"},
                                            {"POEM_TILES_SERVICE_URL", "http://127.0.0.1:9000"},
                                            {"POEM_TILES_CA_FILE", " /tmp/test-ca.pem "}};
  // Applied on top of the parsed values, so variables win over the file. The bad version "abc"
  // does not fall back to the built-in default: the file's 0.9 stays, with one problem reported.
  s.ApplyEnvironment(
      [&](const char* k) -> const char* {
        auto it = env.find(k);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      &problems);
  EXPECT_FLOAT_EQ(s.version, 0.9f);
  EXPECT_EQ(s.device, "Android");
  EXPECT_EQ(s.serviceUrl, "http://127.0.0.1:9000");
  EXPECT_EQ(s.caFile, "/tmp/test-ca.pem");
  EXPECT_EQ(problems.size(), 1u);
}

// Each test gets a fresh fixture, and with it its own folder and log.
class FilePrefsTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // FilePrefs opens it. Binary mode keeps them unchanged, and reopening truncates what an earlier
  // body left.
  void Write(const std::string& body) { std::ofstream(path, std::ios::binary) << body; }
  // Must stay declared before path, whose initialiser uses it: members are initialised in
  // declaration order.
  fixtures::ScratchDir dir{"pt-prefs"};
  std::string path = (dir / "prefs.txt").string();
  CaptureLog log;
};

TEST_F(FilePrefsTest, ValuesSurviveARestart) {
  {
    FilePrefs p(path, &log);
    EXPECT_FALSE(p.HasKey("Music"));
    p.SetInt("Music", 0);
    p.SetInt("Lng", 1);
    EXPECT_TRUE(p.lastWriteOk());
  }
  FilePrefs again(path, &log);
  // The fallback 9 differs from both stored values, so a lost key cannot pass for a kept one.
  EXPECT_EQ(again.GetInt("Music", 9), 0);
  EXPECT_EQ(again.GetInt("Lng", 9), 1);
  // A finished write leaves no temporary file beside the real one.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Starting without a file is the normal first run and is not logged as a problem.
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(FilePrefsTest, CorruptFilesReadAsNoKeysAndAreStoredAfresh) {
  // The bodies cover an empty file, a missing header, a value that is no number, a line without
  // '=', trailing characters after a number, raw bytes and a space inside a key. The raw bytes
  // need an explicit length, or the string would end at its first zero byte.
  const std::vector<std::string> bodies = {
      "", "garbage", "poem-tiles-prefs 1\nMusic=abc\n", "poem-tiles-prefs 1\nMusic\n", "poem-tiles-prefs 1\nMusic=1x\n",
      std::string("\0\0\xff\xfe", 4), "poem-tiles-prefs 1\nMu sic=1\n"};
  for (const std::string& body : bodies) {
    Write(body);
    FilePrefs p(path, &log);
    EXPECT_FALSE(p.HasKey("Music")) << body;
    // The controller's defaults then replace the file.
    p.SetInt("Music", 1);
    // Opened while p is still alive, so SetInt must have written the file at once and not on
    // destruction.
    FilePrefs again(path, &log);
    EXPECT_EQ(again.GetInt("Music"), 1);
  }
}

TEST_F(FilePrefsTest, AnUnwritableFolderKeepsValuesInMemory) {
  // The parent folder does not exist and is not created, so the write fails.
  FilePrefs p((dir.path() / "missing-folder" / "prefs.txt").string(), &log);
  p.SetInt("Music", 0);
  EXPECT_FALSE(p.lastWriteOk());
  // The value set above is returned, not the fallback 5: a failed write does not undo the change
  // for this run.
  EXPECT_EQ(p.GetInt("Music", 5), 0);
  EXPECT_TRUE(log.Contains("Cannot write preferences"));
}

}  // namespace
}  // namespace pt

namespace pt {
namespace {

TEST(Settings, TheShippedFileParsesCleanlyAndAMissingFileKeepsDefaults) {
  // LoadAppSettings replaces the process-wide settings, so the guard is taken before the first
  // load.
  fixtures::SettingsGuard settings;
  MemoryResources shipped(PT_ASSETS_DIR);
  CaptureLog log;
  ::unsetenv("POEM_TILES_DEVICE");
  ::setenv("POEM_TILES_VERSION", "1.25", 1);
  LoadAppSettings(shipped, &log);
  ::unsetenv("POEM_TILES_VERSION");
  // The streamed part is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  EXPECT_FLOAT_EQ(AppSettings::Current().version, 1.25f);
  EXPECT_EQ(AppSettings::Current().device, "Android");

  MemoryResources none;
  // The variable is gone by now, so a version of 0.8 shows that loading starts again from the
  // defaults and does not keep the 1.25 of the previous load.
  LoadAppSettings(none, &log);
  EXPECT_TRUE(log.Contains("settings.ini is missing"));
  EXPECT_FLOAT_EQ(AppSettings::Current().version, 0.8f);
}

// The shipped file writes the version out again: it has to be the one the build was made with.
TEST(Settings, TheShippedVersionIsTheBuildsVersion) {
  fixtures::SettingsGuard settings;
  MemoryResources shipped(PT_ASSETS_DIR);
  CaptureLog log;
  ::unsetenv("POEM_TILES_VERSION");
  // The variable is cleared first because it would override the file's version, which is the one
  // to be compared here.
  LoadAppSettings(shipped, &log);
  EXPECT_FLOAT_EQ(AppSettings::Current().version, kGameVersion);
}

// ---------------------------------------------------------------- result texts

TEST(GameTexts, ClockResultTimeAndPercent) {
  // Part seconds are cut off, not rounded: 65.9 gives 01:05. Minutes are not folded into hours, so
  // 6000 seconds read 100:00.
  const std::pair<float, const char*> clock[] = {
      {0, "00:00"}, {65.9f, "01:05"}, {599.9f, "09:59"}, {600, "10:00"}, {6000, "100:00"}};
  for (auto [t, text] : clock) EXPECT_EQ(ClockText(t), text) << t;
  const std::pair<float, const char*> result[] = {
      {59.9f, "00 : 59"}, {60, "01 : 00"}, {615, "10 : 15"}, {75, "01 : 15"}, {6000, "100 : 00"}};
  // The cast drops the fraction before the text is made, so 59.9 becomes 59. For 615 seconds the
  // text shows 10 minutes and 15 seconds.
  for (auto [t, text] : result) EXPECT_EQ(ResultTimeText(static_cast<int>(t)), text) << t;
  const struct {
    int total, wrong, percent;
  } percent[] = {{4, 1, 75}, {3, 1, 66}, {0, 0, 100}, {4, 0, 100}, {7, 7, 0}};
  // The percentage is cut to a whole number: 2 right out of 3 is 66.6 and gives 66. A total of 0
  // gives 100 instead of a division by zero.
  for (auto p : percent) EXPECT_EQ(CorrectPercent(p.total, p.wrong), p.percent) << p.total << "/" << p.wrong;
}

}  // namespace
}  // namespace pt
