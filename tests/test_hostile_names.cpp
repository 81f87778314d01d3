// Names that look like size mark-up, from the leaderboard service and from the name field,
// are laid out with the game's real fonts: every character is drawn as sent or typed, in
// one run at the label's own size.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/settings.h"
#include "fixtures.h"
#include "menu/menu_controller.h"
#include "online/leaderboard.h"
#include "scenes/ui_kit.h"
#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/text_layout.h"
#include "platform/ui.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

struct HostileName {
  const char* label;
  std::string name;
};
void PrintTo(const HostileName& c, std::ostream* os) { *os << c.label << " \"" << c.name << "\""; }

const HostileName kHostileNames[] = {
    {"AnOpenedHugeSize", "<size=300>x"},
    {"AClosedHugeSize", "a<size=300>b</size>c"},
    {"ALoneClosingTag", "</size>"},
    {"AnUnfinishedTag", "<size="},
    {"EmptyBrackets", "<<>>"},
    {"ATinySize", "<size=1>李白</size>"},
};

class PlainNames : public ::testing::TestWithParam<HostileName> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
  static void TearDownTestSuite() { TTF_Quit(); }

  // The label laid out in its own box, one window pixel per canvas unit.
  sdl::TextLayout Layout(const Label& l) {
    const Rect box = l.element()->WorldRect();
    return sdl::LayoutText(sdl::RequestFor(l, 1, box.w, box.h), fonts);
  }
  void ExpectOneRunAtItsSize(const Label& l, const std::string& shown) {
    const sdl::TextLayout t = Layout(l);
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].text, shown);
    EXPECT_EQ(t.runs[0].px, static_cast<int>(std::lround(l.fontSize)));
  }

  HeadlessApp app{PT_ASSETS_DIR};
  sdl::Fonts fonts{sdl::FontConfig{}, nullptr};
  fixtures::SettingsGuard settings;
};

TEST_P(PlainNames, ALeaderboardRowShowsTheNameAsSentAtTheRowsSize) {
  AppSettings::Current() = AppSettings{};
  AppSettings::Current().serviceUrl = "http://127.0.0.1:9";
  // The hostile name between two ordinary ones, which set the row's normal size.
  app.http.Script(kRecordQueryPath,
                  FakeHttp::Reply::Text("1|甲|60|100&Record&2|" + GetParam().name + "|70|100&Record&3|乙|80|100"));
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step();
  app.engine().LoadScene("Menu");
  app.Step(2);
  MenuController* m = MenuController::instate;
  ASSERT_NE(m, nullptr);
  m->OnRating(0);
  app.Step(2);
  ASSERT_FALSE(m->isloading);
  std::vector<RatingObjController*> rows;
  for (RatingObjController* r : m->ratingParent->GetComponentsInChildren<RatingObjController>())
    if (!r->element()->destroyed()) rows.push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  app.engine().UpdateLayout();
  const sdl::TextLayout ordinary = Layout(*rows[0]->NameTxt);
  ASSERT_EQ(ordinary.runs.size(), 1u);
  ExpectOneRunAtItsSize(*rows[1]->NameTxt, GetParam().name);
  EXPECT_EQ(Layout(*rows[1]->NameTxt).runs[0].px, ordinary.runs[0].px);
}

TEST_P(PlainNames, TheNameFieldShowsWhatIsTypedAtItsOwnSize) {
  Element* root = kit::CanvasRoot(app.engine(), "Canvas");
  Element* box = root->CreateChild("nameInput");
  box->size = {1200, 110};
  box->AddComponent<Image>();
  auto* field = box->AddComponent<InputField>();
  Element* text = box->CreateChild("Text");
  text->size = {1160, 94};
  field->textLabel = text->AddComponent<Label>();
  field->textLabel->fontSize = 52;
  app.Step();
  app.Tap(box);
  app.engine().TextInput(GetParam().name);
  app.Step();
  app.engine().UpdateLayout();
  ExpectOneRunAtItsSize(*field->textLabel, GetParam().name + InputField::kCaret);
  app.TapAt({-900, -500});  // editing ends; the name stays as typed
  app.engine().UpdateLayout();
  ExpectOneRunAtItsSize(*field->textLabel, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainNames, ::testing::ValuesIn(kHostileNames),
                         [](const auto& c) { return std::string(c.param.label); });

}  // namespace
}  // namespace pt
