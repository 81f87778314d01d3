// The first scene: the long-lived controller with its sound player, and the two
// opening screens, with a tap area over them that moves on to the next.
#include "core/audio_controller.h"
#include "core/controller.h"
#include "game/game_controller.h"
#include "online/site_notice.h"
#include "online/version_controller.h"
#include "opening/language.h"
#include "opening/opening.h"
#include "scenes/opening_cards.h"
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {

// Shows the opening pictures in the stored language on the scene's first frame.
class OpeningLanguage : public ComponentOf<OpeningLanguage> {
 public:
  void Start() override {
    if (Controller::instate) ApplyLanguage(static_cast<int>(Controller::instate->lng));
  }
};

constexpr int kAboveEveryScene = 1000;

// The update notice: a shade over the whole screen that takes every press, a card with
// the message and the store button.
void VersionNotice(Element* app) {
  auto* version = app->AddComponent<VersionController>();
  Panel* notice = kit::PanelFill(app, "VersionPanel", kit::kShade, false);
  // Well past the canvas, so the bars of a window beyond the canvas's proportions are covered too.
  notice->element()->stretch = false;
  kit::Share(notice->element(), {4, 4});
  version->VersionPanel = notice->element();
  Element* card = kit::Box(notice->element(), "Card", {0, 0}, {1100, 560}, kit::kPaper);
  card->GetComponent<Image>()->cornerRadius = 24;
  version->msgTxt = kit::Text(card, "msgTxt", "", 64, {0, 110}, {980, 220});
  Button* store =
      kit::MakeButton(card, "StoreBtn", "", {0, -150}, {600, 130}, [version] { version->OnLink(); }, kit::kVermilion);
  version->storeTxt = store->element()->Find("Text")->GetComponent<Label>();
}

// The site's notice: a strip at the top of every screen (a new build ready, a font that did
// not download), over the update notice's shade.
void SiteNoticeBar(Element* app) {
  auto* notice = app->AddComponent<SiteNotice>();
  // A game being played keeps the whole screen.
  notice->busy = [] {
    const GameController* g = GameController::instate;
    return g && (g->nowState == GameState::Ready || g->nowState == GameState::Start || g->nowState == GameState::End);
  };
  // Left of the centre: the top right corner holds the menu's buttons.
  Element* bar = kit::Box(app, "SiteNoticeBar", {-60, -16}, {760, 116}, kit::kInk);
  bar->anchor = {0.5f, 1};
  bar->pivot = {0.5f, 1};
  bar->GetComponent<Image>()->cornerRadius = 20;
  bar->AddComponent<Button>()->AddListener([notice] { notice->OnPress(); });
  notice->bar = bar;
  notice->msgTxt = kit::Text(bar, "msgTxt", "", 38, {-52, 0}, {620, 90}, kit::kPaper);
  Button* close = kit::MakeButton(bar, "CloseBtn", "×", {320, 0}, {100, 100}, [notice] { notice->OnClose(); },
                                  kit::kInk, kit::kPaper, 56);
  notice->closeBtn = close->element();
  bar->SetShown(false);
}

}  // namespace

void BuildOpeningScene(Engine& engine) {
  // The controller comes first so that every later object finds it when it wakes. Its
  // element survives every scene and draws above them all (the update notice).
  Element* app = kit::CanvasRoot(engine, "Controller", kAboveEveryScene);
  app->AddComponent<Controller>();
  auto* audio = app->AddComponent<AudioController>();
  if (Audio* a = engine.services().audio) {
    for (const char* clip : {"sounds/click.ogg", "sounds/place.ogg", "sounds/end.ogg", "sounds/solved.ogg"})  // in Sound order
      audio->soundClip.push_back(a->LoadClip(clip));
    audio->musicClip = a->LoadClip("sounds/music.ogg");
  }
  VersionNotice(app);
  SiteNoticeBar(app);

  Element* root = kit::CanvasRoot(engine, "OpeningCanvas");
  kit::Fill(root, "Paper", kit::kPaper);
  auto* opening = root->AddComponent<Opening>();
  auto* images = root->AddComponent<Language_ImageController>();
  auto* texts = root->AddComponent<Language_TextController>();
  root->AddComponent<OpeningLanguage>();

  for (const auto& [name, card] : {std::pair{"TitleScreen", OpeningCard::Title}, std::pair{"HowToScreen", OpeningCard::HowTo}})
    opening->canvas.push_back(MakeOpeningCard(engine, root, name, card, images, texts));
  // Over the cards: a tap moves on to the next one (from the second run on).
  Element* skip = kit::Box(root, "SkipArea", {0, 0}, {}, kit::kClear);
  skip->stretch = true;
  skip->AddComponent<Button>()->AddListener([opening] { opening->OnSkip(); });
}

}  // namespace pt
