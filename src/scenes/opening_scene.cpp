// The first scene: the long-lived controller with its sound player, and the two
// opening screens.
#include "core/audio_controller.h"
#include "core/controller.h"
#include "online/version_controller.h"
#include "opening/language.h"
#include "opening/opening.h"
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

struct ScreenText {
  const char* chs;
  const char* eng;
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

  Element* root = kit::CanvasRoot(engine, "OpeningCanvas");
  kit::Fill(root, "Paper", kit::kPaper);
  auto* opening = root->AddComponent<Opening>();
  auto* images = root->AddComponent<Language_ImageController>();
  auto* texts = root->AddComponent<Language_TextController>();
  root->AddComponent<OpeningLanguage>();

  Resources& res = *engine.services().resources;
  const struct {
    const char* name;
    const char* picture;
    ScreenText fallback;
  } screens[] = {
      {"TitleScreen", "opening_title", {"詩句拼圖", "Poem Tiles"}},
      {"HowToScreen", "opening_howto", {"拖曳字塊到空格，或輕觸兩格交換", "Drag a tile into a blank, or tap two slots to swap"}},
  };
  for (const auto& s : screens) {
    Element* screen = root->CreateChild(s.name);
    screen->stretch = true;
    const Picture chs = res.LoadPicture(std::string("pictures/") + s.picture + "_chs.png");
    const Picture eng = res.LoadPicture(std::string("pictures/") + s.picture + "_eng.png");
    if (chs.width > 0 && eng.width > 0) {
      images->AddWorded(kit::PictureBox(screen, "Picture", chs, {0, 0}, kit::kLandscape.x), chs, eng);
    } else {
      // Without the pictures the screen still says what it is.
      kit::Words{texts}.Text(screen, "Caption", s.fallback.chs, s.fallback.eng, 96, {0, 0}, {1600, 400}, kit::kInk,
                             FontFace::Poem);
    }
    opening->canvas.push_back(screen);
  }
}

}  // namespace pt
