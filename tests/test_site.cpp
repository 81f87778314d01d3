// The game against the site it is served from (the browser's): the cover waits while the
// poem's glyphs are on their way and the clock does not run, the poem card opened from the
// menu says it is loading until they have come, and the notice strip says
// when a font is being asked for again or a newer build is ready, which a press takes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "game/poem_card.h"
#include "game_boot.h"
#include "menu/menu_controller.h"
#include "online/site_notice.h"
#include "platform/services.h"

namespace pt {
namespace {

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";

// A site whose answers the test sets, and which remembers what it was asked.
class TestSite : public Site {
 public:
  bool coming = false;
  double retryIn = -1;
  bool ready = false;
  int taken = 0;
  std::string askedAbout;

  bool PoemGlyphsComing(std::string_view text) override {
    askedAbout = std::string(text);
    return coming;
  }
  double FontRetryIn() override { return retryIn; }
  bool UpdateReady() override { return ready; }
  void TakeUpdate() override { ++taken; }
};

class SiteTest : public GameFixture {
 protected:
  void SetUp() override {
    Themes({kSpring}, {kSpring});
    app.engine().services().site = &site;
  }
  // The menu scene up, and its poem card (null when there is none).
  PoemCardController* MenuCard() {
    RegisterScenes(app.engine());
    app.engine().LoadSceneNow(kFirstScene);
    app.Step();
    app.engine().LoadScene("Menu");
    app.Step(2);
    return MenuController::instate ? MenuController::instate->poemCard : nullptr;
  }
  TestSite site;
};

TEST_F(SiteTest, TheCoverWaitsForThePoemsGlyphsAndTheClockDoesNotRunMeanwhile) {
  site.coming = true;
  Boot("Game", 0, kLevelEasy);
  ToWaiting();
  app.RunFor(6.0);
  EXPECT_EQ(gc().nowState, GameState::Loading);
  EXPECT_TRUE(gc().isLoading);
  ASSERT_NE(gc().loadingObj, nullptr);
  EXPECT_TRUE(gc().loadingObj->shown());
  EXPECT_TRUE(gc().couldObj->element()->shown());
  EXPECT_EQ(gc().gameTime, 0.0f);
  // The game asks about the poem it is to show, its title too.
  EXPECT_NE(site.askedAbout.find("春眠不覺曉"), std::string::npos) << site.askedAbout;
  EXPECT_NE(site.askedAbout.find("春曉"), std::string::npos) << site.askedAbout;

  site.coming = false;  // the font is in
  app.RunFor(1.0);
  EXPECT_EQ(gc().nowState, GameState::Wait);
  EXPECT_FALSE(gc().isLoading);
  EXPECT_EQ(gc().gameTime, 0.0f);
  app.Tap(Named("StartBtn"));
  app.RunFor(1.0);
  EXPECT_EQ(gc().nowState, GameState::Start);
  EXPECT_GT(gc().gameTime, 0.5f);
}

// The characters the card draws, row by row: "春曉|孟浩然|春眠不覺曉，|…".
std::string CardCharacters(Element* card) {
  std::string out;
  Element* lines = card->Find("PoemCardLines");
  if (!lines) return out;
  for (auto& row : lines->children()) {
    if (!out.empty()) out += "|";
    for (auto& e : row->children())
      if (e->name().starts_with("Char")) out += e->GetComponent<Label>()->text;
  }
  return out;
}

TEST_F(SiteTest, ThePoemCardFromTheMenuDrawsNoLineUntilThePoemsGlyphsHaveCome) {
  PoemCardController* card = MenuCard();
  ASSERT_NE(card, nullptr);
  Element* loading = card->element()->Find("PoemCardLoading");
  ASSERT_NE(loading, nullptr);

  site.coming = true;
  MenuController::instate->OnReadPoem(0);
  app.RunFor(1.0);
  ASSERT_TRUE(card->IsOpen());
  EXPECT_TRUE(card->Waiting());
  EXPECT_TRUE(loading->ActiveInHierarchy());
  EXPECT_EQ(CardCharacters(card->element()), "");
  EXPECT_NE(site.askedAbout.find("春眠不覺曉"), std::string::npos) << site.askedAbout;
  EXPECT_NE(site.askedAbout.find("春曉"), std::string::npos) << site.askedAbout;
  EXPECT_NE(site.askedAbout.find("孟浩然"), std::string::npos) << site.askedAbout;

  site.coming = false;  // the font is in: the next frame lays the lines out
  app.Step();
  EXPECT_FALSE(card->Waiting());
  EXPECT_FALSE(loading->ActiveInHierarchy());
  EXPECT_EQ(CardCharacters(card->element()), "春曉|孟浩然|春眠不覺曉，|處處聞啼鳥。|夜來風雨聲，|花落知多少。");

  // Closed and opened again, the lines are there at once.
  card->Close();
  app.Step();
  MenuController::instate->OnReadPoem(0);
  app.Step();
  EXPECT_FALSE(loading->ActiveInHierarchy());
  EXPECT_EQ(CardCharacters(card->element()).substr(0, 6), "春曉");
}

std::string CardReadings(Element* card) {
  std::string out;
  if (Element* lines = card->Find("PoemCardLines"))
    for (auto& row : lines->children())
      for (auto& e : row->children())
        if (e->name().starts_with("Reading")) out += e->GetComponent<Label>()->text + " ";
  return out;
}

// The browser's reading table comes after the first frame: a card opened with the aid on
// before then shows its pinyin once the file is there, without being opened again.
TEST_F(SiteTest, ThePoemCardShowsTheReadingsThatCameAfterItOpened) {
  PoemCardController* card = MenuCard();
  ASSERT_NE(card, nullptr);
  Controller::instate->SetPinyin(true);
  MenuController::instate->OnReadPoem(0);
  app.RunFor(1.0);
  ASSERT_TRUE(card->IsOpen());
  EXPECT_EQ(CardReadings(card->element()), "");

  app.resources.files["pinyin.tsv"] = "春曉\tchūn xiǎo\n";
  app.RunFor(1.5);
  EXPECT_EQ(CardReadings(card->element()), "chūn xiǎo ");
}

struct NoticeCase {
  const char* name;
  double retryIn;
  bool ready;
  Lng lng;
  const char* text;  // null: no strip
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class SiteNoticeStrip : public SiteTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(SiteNoticeStrip, SaysWhatTheSiteHasToTell) {
  const NoticeCase& c = GetParam();
  site.retryIn = c.retryIn;
  site.ready = c.ready;
  BootGameScene(app, {"Game", 0, 0, kLevelEasy}, c.lng);
  app.RunFor(0.5);
  Element* bar = Named("SiteNoticeBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->shown(), c.text != nullptr);
  if (!c.text) return;
  EXPECT_EQ(bar->Find("msgTxt")->GetComponent<Label>()->text, c.text);
  // Only an update is taken by a press, and only once it is pressed.
  EXPECT_EQ(site.taken, 0);
  app.Tap(bar);
  EXPECT_EQ(site.taken, c.ready ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteNoticeStrip,
    ::testing::Values(NoticeCase{"Nothing", -1, false, Lng::Chs, nullptr},
                      NoticeCase{"RetryInChinese", 3.2, false, Lng::Chs, "字型未能下載：4 秒後重試"},
                      NoticeCase{"RetryInEnglish", 3.2, false, Lng::Eng, "The font did not download: trying again in 4 s"},
                      NoticeCase{"RetryUnderWay", 0, false, Lng::Eng, "The font did not download: trying again…"},
                      NoticeCase{"UpdateInChinese", -1, true, Lng::Chs, "新版本已就緒 — 重新開始"},
                      NoticeCase{"UpdateBeforeRetry", 5, true, Lng::Eng, "A new version is ready — restart"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SiteTest, AnUpdatePutOffLeavesTheStripToAFailingFontAndAGameKeepsTheScreen) {
  site.ready = true;
  site.retryIn = 2;
  Boot("Game", 0, kLevelEasy, Lng::Eng);
  ToWaiting();
  Element* bar = Named("SiteNoticeBar");
  Label* text = bar->Find("msgTxt")->GetComponent<Label>();
  ASSERT_TRUE(bar->shown());
  EXPECT_EQ(text->text, "A new version is ready — restart");
  app.Tap(bar->Find("CloseBtn"));
  app.Step();
  EXPECT_EQ(site.taken, 0);
  EXPECT_TRUE(bar->shown());
  EXPECT_EQ(text->text, "The font did not download: trying again in 2 s");
  EXPECT_FALSE(bar->Find("CloseBtn")->shown());
  // While the board is being played nothing covers it.
  app.Tap(Named("StartBtn"));
  app.RunFor(1.0);
  ASSERT_EQ(gc().nowState, GameState::Start);
  EXPECT_FALSE(bar->shown());
}

}  // namespace
}  // namespace pt
