// The menu scene. Until the full menu's screens are built it is one screen: the title, a
// line that says the menu is on its way, quick starts for one and two players on a poem
// drawn from the first theme, and the language switch.
#include "core/audio_controller.h"
#include "core/controller.h"
#include "core/poem_library.h"
#include "opening/language.h"
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {

// Keeps the screen's texts and pictures in the controller's language.
class QuickMenu : public ComponentOf<QuickMenu> {
 public:
  void Start() override { Apply(); }
  void Update() override {
    if (Controller::instate && static_cast<int>(Controller::instate->lng) != applied_) Apply();
  }
  static void QuickStart(int players) {
    Controller* c = Controller::instate;
    if (!c || !c->poemName || c->poemName->empty()) return;
    if (AudioController::instate) AudioController::instate->PlaySound(kClickSound);
    const int count = static_cast<int>(PoemTitles((*c->poemName)[0]).size());
    c->player = players;
    c->theme = 0;
    c->level = 0;
    c->isMultiTheme = false;
    c->player1_PoemNo = Engine::Current().services().random->Range(0, count);
    c->ToGame();
  }
  static void SwitchLanguage() {
    if (!Controller::instate) return;
    Controller::instate->lng = Controller::instate->lng == Lng::Chs ? Lng::Eng : Lng::Chs;
    Controller::instate->SetLng();
  }

 private:
  void Apply() {
    applied_ = Controller::instate ? static_cast<int>(Controller::instate->lng) : 0;
    if (Language_TextController::instate) Language_TextController::instate->ChangeLanguege(applied_);
    if (Language_ImageController::instate) Language_ImageController::instate->ChangeLanguege(applied_);
  }
  int applied_ = -1;
};

}  // namespace

void BuildMenuScene(Engine& engine) {
  Element* root = kit::CanvasRoot(engine, "MenuCanvas");
  kit::Fill(root, "Paper", kit::kPaper);
  auto* texts = root->AddComponent<Language_TextController>();
  auto* images = root->AddComponent<Language_ImageController>();
  root->AddComponent<QuickMenu>();

  Resources& res = *engine.services().resources;
  const Picture chs = res.LoadPicture("pictures/logo_chs.png");
  const Picture eng = res.LoadPicture("pictures/logo_eng.png");
  if (chs.width > 0 && eng.width > 0) {
    images->ImgObjs.push_back(kit::PictureBox(root, "Logo", chs, {0, 250}, 900));
    images->Chs.push_back(chs);
    images->Eng.push_back(eng);
  } else {
    kit::Text(root, "Title", "詩句拼圖 Poem Tiles", 140, {0, 250}, {1400, 240}, kit::kInk, FontFace::Poem);
  }

  auto localised = [&](Label* l, const char* zh, const char* en) {
    texts->textObjs.push_back(l);
    texts->Chs.push_back(zh);
    texts->Eng.push_back(en);
  };
  localised(kit::Text(root, "Notice", "", 52, {0, 20}, {1400, 90}, kit::kInkSoft, FontFace::Poem),
            "完整選單即將推出，先來一首吧", "The full menu is on its way: try a poem now");
  Button* one = kit::MakeButton(root, "OnePlayer", "", {-260, -170}, {440, 150}, [] { QuickMenu::QuickStart(1); });
  localised(one->element()->GetComponentInChildren<Label>(), "一人遊戲", "One player");
  Button* two = kit::MakeButton(root, "TwoPlayers", "", {260, -170}, {440, 150}, [] { QuickMenu::QuickStart(2); });
  localised(two->element()->GetComponentInChildren<Label>(), "二人遊戲", "Two players");
  Button* lang = kit::MakeButton(root, "Language", "", {780, 440}, {260, 110}, [] { QuickMenu::SwitchLanguage(); },
                                 kit::kVermilion, kit::kPaper, 44);
  localised(lang->element()->GetComponentInChildren<Label>(), "English", "中文");
}

}  // namespace pt
