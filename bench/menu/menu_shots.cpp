// Renders every menu screen to PNG files for review:
//   pt_menu_shots OUTDIR [WIDTHxHEIGHT]
// Each screen in Chinese and in English: menu_<lng>_<screen>.png.
#include <cstdio>
#include <string>

#include "menu_screen.h"
#include "platform/fade.h"
#include "platform/scroll_view.h"

using namespace pt;
using namespace pt::bench;

namespace {

// Saves one picture per call. A failed save clears ok for good but does not stop the later shots.
// With prefix "out/menu_eng_", the name "wait" gives out/menu_eng_wait.png.
struct Shooter {
  GameScreen& s;
  std::string prefix;
  bool ok = true;
  void operator()(const std::string& name) {
    std::string error;
    const std::string path = prefix + name + ".png";
    if (!s.Save(path, error)) {
      std::fprintf(stderr, "pt_menu_shots: %s: %s\n", path.c_str(), error.c_str());
      ok = false;
      return;
    }
    std::printf("%s\n", path.c_str());
  }
};

// Searches the roots in order and returns the first match, or null. Screens uses the result
// unchecked, so the names it passes must exist in the scene.
Element* Find(GameScreen& s, const std::string& name) {
  for (auto& r : s.app().engine().roots())
    if (Element* e = r->Find(name)) return e;
  return nullptr;
}

// Some rows in the leaderboard's template, to see how rows look before the online part fills them.
void SampleRows(GameScreen& s) {
  MenuController& m = *MenuController::instate;
  const char* names[] = {"李白", "Wang Wei the Younger of Taiyuan", "杜甫"};
  const char* scores[] = {"100%", "95%", "80%"};
  const char* times[] = {"01:02", "01:15", "10:00"};
  for (int i = 0; i < 3; ++i) {
    // Each row is a copy of the template placed under ratingParent; the first one reads "1.",
    // "李白", "100%", "01:02".
    Element* row = s.app().engine().Instantiate(*m.ratingObj, m.ratingParent);
    row->Find("noTxt")->GetComponent<Label>()->text = std::to_string(i + 1) + ".";
    row->Find("NameTxt")->GetComponent<Label>()->text = names[i];
    row->Find("TitleTxt")->GetComponent<Label>()->text = scores[i];
    row->Find("TimeTxt")->GetComponent<Label>()->text = times[i];
  }
}

// Walks one menu session from screen to screen. Each shot depends on the state the previous steps
// left, so the order matters.
bool Screens(const std::string& dir, int w, int h, Lng lng) {
  GameScreen s(w, h);
  BootMenu(s, lng);
  Shooter shot{s, dir + "/menu_" + (lng == Lng::Eng ? "eng" : "chs") + "_"};
  MenuController& m = *MenuController::instate;
  HeadlessApp& app = s.app();
  Settle(s);
  shot("wait");
  Engine& eng = app.engine();
  eng.PointerDown(1, Find(s, "StartBtn")->WorldRect().Center());
  app.Step();
  shot("wait_pressed");
  // Released at {0, 0}, not at the button's centre where it went down; the start itself comes from
  // the OnStart call below.
  eng.PointerUp(1, {0, 0});
  app.Step();
  m.OnMenu();
  app.RunFor(0.5);
  shot("pullout_menu");
  m.OnMenu();
  app.RunFor(0.5);
  m.OnStart();
  Settle(s);
  shot("player");
  m.OnPlayer(2);
  Settle(s);
  shot("multitheme");
  m.OnMultiTheme(1);
  Settle(s);
  shot("theme_two_players");
  // No Settle here, as it would step past the fade. The loop below stops at the first frame with
  // alpha at 0.5 or more, or after 600 steps.
  m.OnTheme(0);
  // Halfway through the poem list's fade-in (a fading panel is blended as one layer).
  for (int i = 0; i < 600 && !(IsFading(*m.myCanvs[3]) && m.myCanvs[3]->alpha >= 0.5f); ++i) app.Step();
  shot("poem_fading_in");
  Settle(s);
  shot("poem");
  // Halfway down the list, the finger still on it: the indicator shows.
  auto* list = Find(s, "PoemList")->GetComponent<ScrollView>();
  const Vec2 at = Find(s, "PoemList")->WorldRect().Center();
  eng.PointerDown(1, at);
  app.Step();
  for (int i = 1; i <= 10; ++i) {
    // Ten moves of 40 end at 400, the point where the finger is lifted below. Only the delta is
    // multiplied by the canvas scale.
    eng.PointerMove(1, at + Vec2{0, 40.0f * static_cast<float>(i)}, Vec2{0, 40} * eng.canvasScale());
    app.Step();
  }
  shot("poem_scrolling");
  eng.PointerUp(1, at + Vec2{0, 400});
  // Leaves time for any motion from the drag to end before the offset is set directly.
  app.RunFor(3);
  list->SetOffset(list->maxOffset());
  app.RunFor(1.2);
  shot("poem_end");
  // Two poems are picked before the level panel; both numbers must lie within the chosen theme's
  // list.
  m.OnPoem(3);
  m.OnPoem(38);
  Settle(s);
  shot("level");
  // The state is assigned directly, without a handler; Settle then steps until oldState has caught
  // up with it.
  m.nowState = MenuState::RatingSelect;
  Settle(s);
  shot("rating_select");
  m.nowState = MenuState::Rating;
  // The rows are added before Settle, so they are in place while the panel comes in.
  SampleRows(s);
  Settle(s);
  shot("rating");
  m.OnSetting();
  Settle(s);
  shot("setting");
  m.OnBack();
  Settle(s);
  m.OnLevel(1);
  // A fixed time in place of Settle, to take the shot while loading is still under way.
  app.RunFor(0.9);
  shot("loading");
  return shot.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pt_menu_shots OUTDIR [WIDTHxHEIGHT]\n");
    return 2;
  }
  int w = 1920, h = 1080;
  // Both numbers must be read: "1280x720" converts two and passes, "1280" converts one and exits
  // with 2.
  if (argc == 3 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "pt_menu_shots: size must be WIDTHxHEIGHT\n");
    return 2;
  }
  bool ok = Screens(argv[1], w, h, Lng::Chs);
  // &= evaluates its right side even when ok is already false, so the English screens are still
  // made after a failed Chinese run.
  ok &= Screens(argv[1], w, h, Lng::Eng);
  return ok ? 0 : 1;
}
