// The first scene: the long-lived controller with its sound player, and the two
// opening screens, with a tap area over them that moves on to the next.
#include <vector>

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

// On its side a card's picture fills the canvas; while the site's notice strip is up it
// draws smaller, above the strip's band, so that the strip covers none of it.
class RoomForNotice : public ComponentOf<RoomForNotice> {
 public:
  std::vector<Element*> pictures;
  void Layout() override {
    // The strip of the controller that lives on (a later opening's own goes with its copy).
    const Element* bar = Controller::instate ? Controller::instate->element()->Find("SiteNoticeBar") : nullptr;
    const bool room = bar && bar->shown() && !engine().portrait();
    const float k = room ? 1 - kit::kNoticeBand / kit::kLandscape.y : 1;
    for (Element* p : pictures) {
      p->size = kit::kLandscape * k;
      p->anchoredPosition = {0, kit::kLandscape.y * (1 - k) / 2};
    }
  }
};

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
  // Along the bottom edge, where the screens keep a band clear for it: the top holds the
  // bar's buttons and the headings. Its words take the whole strip (an update's are short,
  // clear of the close button at its right end).
  constexpr Vec2 kStrip{1160, 140}, kStripUpright{1040, 140};
  Element* bar = kit::Box(app, "SiteNoticeBar", {0, kit::kSiteNoticeGap}, kStrip, kit::kInk);
  bar->anchor = {0.5f, 0};
  bar->pivot = {0.5f, 0};
  kit::Portrait(bar, {0, kit::kSiteNoticeGap}, kStripUpright, {0.5f, 0});
  bar->GetComponent<Image>()->cornerRadius = 20;
  bar->AddComponent<Button>()->AddListener([notice] { notice->OnPress(); });
  notice->bar = bar;
  notice->msgTxt = kit::Text(bar, "msgTxt", "", 44, {0, 0}, {kStrip.x - 40, 110}, kit::kPaper);
  kit::Portrait(notice->msgTxt->element(), {0, 0}, {kStripUpright.x - 40, 0});
  Button* close = kit::MakeButton(bar, "CloseBtn", "×", {kStrip.x / 2 - 76, 0}, {132, 132},
                                  [notice] { notice->OnClose(); }, kit::kInk, kit::kPaper, 64);
  kit::Portrait(close->element(), {kStripUpright.x / 2 - 76, 0});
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
  auto* room = root->AddComponent<RoomForNotice>();
  for (Element* card : opening->canvas)
    for (auto& part : card->children())
      if (part->name() == "Picture") room->pictures.push_back(part.get());
  // Over the cards: a tap moves on to the next one (from the second run on).
  Element* skip = kit::Box(root, "SkipArea", {0, 0}, {}, kit::kClear);
  skip->stretch = true;
  skip->AddComponent<Button>()->AddListener([opening] { opening->OnSkip(); });
}

}  // namespace pt
