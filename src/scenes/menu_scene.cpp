// The menu scene: the title screen and the screens for players, the two-player mode,
// theme, poem, level, the leaderboard (level choice and rows) and the settings, one
// panel each in the controller's panel order; the Back, menu and language buttons, the
// pull-out menu and the loading indicator above them; the templates of the theme, poem
// and leaderboard buttons and rows.
#include <array>
#include <cmath>
#include <functional>

#include "core/settings.h"
#include "menu/menu_controller.h"
#include "menu/my_records.h"
#include "opening/language.h"
#include "game/poem_card.h"
#include "platform/scroll_view.h"
#include "scenes/opening_cards.h"
#include "scenes/poem_card_view.h"
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {

constexpr Color kCardLight{0.992f, 0.976f, 0.933f, 1};
constexpr Vec2 kPoemCell{800, 200};  // a poem's card: title, author, what was solved
constexpr float kTitleY = 440;
constexpr Vec2 kTop{0.5f, 1}, kTopLeft{0, 1}, kTopRight{1, 1}, kRight{1, 0.5f};
// Upright, the screens stack under the bar: the title below it, then the caption of the
// player choosing, then the lists down to near the bottom edge.
constexpr float kPortraitTitleY = -250;  // from the top edge
constexpr float kPortraitListTop = 480, kPortraitListBottom = kit::kNoticeBand + 20;
constexpr float kBarButtonH = 140;  // a thumb's height on a phone's canvas
// The bar's buttons keep kit::kEdge from the window's top and side edges.
constexpr float kBarY = kit::kLandscape.y / 2 - kit::kEdge - kBarButtonH / 2;

// What the scene keeps in step with the controller besides its own pass: the player
// caption follows the theme and poem panels, the shade behind the pull-out menu follows
// "Open" and the loading dots turn.
class MenuSceneFeel : public ComponentOf<MenuSceneFeel> {
 public:
  MenuController* menu = nullptr;
  Panel* caption = nullptr;
  Element* shade = nullptr;
  std::vector<Image*> dots;

  void Update() override {
    if (!menu) return;
    if (caption) {
      float a = 0;
      for (size_t i : {size_t{2}, size_t{3}})
        if (Panel* p = menu->myCanvs[i]; p && p->element()->shown()) a = std::max(a, p->alpha);
      caption->alpha = a;
      caption->element()->SetShown(a > 0);
    }
    if (shade) shade->SetShown(menu->isMenu);
    if (menu->LoadingObj && menu->LoadingObj->shown() && !dots.empty()) {
      spin_ += engine().deltaTime() * 10;
      const float n = static_cast<float>(dots.size());
      for (size_t i = 0; i < dots.size(); ++i) {
        const float behind = std::fmod(spin_ - static_cast<float>(i) + n * 8, n);
        // Opaque shades between paper and vermilion: a translucent rounded dot is far
        // dearer for the software renderer.
        const float t = 0.2f + 0.8f * std::max(0.0f, 1 - behind / (n * 0.6f));
        dots[i]->color = {kit::kPaper.r + (kit::kVermilion.r - kit::kPaper.r) * t,
                          kit::kPaper.g + (kit::kVermilion.g - kit::kPaper.g) * t,
                          kit::kPaper.b + (kit::kVermilion.b - kit::kPaper.b) * t, 1};
      }
    }
  }

 private:
  float spin_ = 0;
};

// What the screens' builders share: the controller and the scene's worded labels; menu
// buttons carry a larger label than the kit's.
struct Build {
  Engine& engine;
  MenuController* m;
  kit::Words w;

  Element* Screen(Element* root, const std::string& name, const char* chs, const char* eng) {
    Panel* p = kit::PanelFill(root, name, kit::kClear, false);
    if (chs) {
      Element* title =
          Heading(w.Text(p->element(), "Title", chs, eng, 80, {0, kTitleY}, {1100, 120}, kit::kInk, FontFace::Poem))
              ->element();
      kit::Pin(title, kTop);
      kit::Portrait(title, {0, kPortraitTitleY}, {1000, 120}, kTop);
    }
    return p->element();
  }
  struct Choice {
    const char* name;
    const char* chs;
    const char* eng;
    std::function<void()> fn;
  };
  // A screen's two big choices: side by side, or the first above the second upright.
  void Choices(Element* screen, float width, Choice first, Choice second) {
    float x = -380, y = 160;
    for (Choice* c : {&first, &second}) {
      kit::Portrait(w.MakeButton(screen, c->name, c->chs, c->eng, {x, -20}, {width, 200}, std::move(c->fn))->element(),
                    {0, y});
      x = -x;
      y = -y;
    }
  }
  // Brush face in Chinese, the interface face in English.
  static Label* Heading(Label* l) {
    kit::FaceByLanguage(l);
    return l;
  }
};

// A list button: a light card with an ink edge that darkens while pressed.
Element* CardTemplate(Engine& engine, const std::string& name, Vec2 size, float radius, float edge) {
  Element* t = engine.CreateTemplate(name);
  t->size = size;
  auto* img = t->AddComponent<Image>();
  img->color = kCardLight;
  img->cornerRadius = radius;
  t->AddComponent<Button>();
  kit::AddPressLook(t);
  Element* frame = t->CreateChild("Edge");
  frame->stretch = true;
  auto* e = frame->AddComponent<Image>();
  e->color = kit::kInkSoft;
  e->border = edge;
  e->cornerRadius = radius;
  e->hitTarget = false;
  return t;
}

Element* ThemeTemplate(Engine& engine) {
  Element* t = CardTemplate(engine, "themeObj", {780, 150}, 22, 3);
  auto* btn = t->AddComponent<ThemeBtnController>();
  kit::FaceByLanguage(kit::Text(t, "Text", "", 60, {0, 22}, {720, 90}, kit::kInk, FontFace::Poem));
  btn->progress = kit::Text(t, "Progress", "", 44, {170, -40}, {400, 66}, kit::kJade);
  btn->progress->hAlign = HAlign::Right;
  return t;
}

Element* PoemTemplate(Engine& engine) {
  Element* t = CardTemplate(engine, "poemObj", kPoemCell, 20, 2);
  auto* btn = t->AddComponent<PoemBtnController>();
  btn->titleTxt = kit::Text(t, "Title", "", 54, {0, 56}, {740, 76}, kit::kInk, FontFace::Poem);
  kit::Text(t, "Author", "", 44, {0, -2}, {740, 64}, kit::kInkSoft, FontFace::Poem);
  // Under the author: the levels solved on this device and the best time.
  btn->progress = kit::Text(t, "Progress", "", 44, {0, -62}, {740, 64}, kit::kJade);
  // Left of the title, once the poem is solved: the poem card. A button of its own on the
  // row (not a long press), so it is found by sight and works alike by mouse and by touch.
  Element* read = kit::Box(t, "ReadBtn", {-318, 0}, {132, 140}, kit::kJade);
  read->GetComponent<Image>()->cornerRadius = 18;
  read->AddComponent<PoemReadBtnController>()->row = btn;
  Label* readTxt = kit::Text(read, "Text", "讀", 44, {0, 0}, {120, 90}, kit::kPaper);
  readTxt->element()->AddComponent<kit::LanguageWord>()->words = {"讀", "Read"};
  kit::AddPressLook(read, readTxt->element());
  read->SetShown(false);
  btn->readBtn = read;
  return t;
}

constexpr float kRatingRowPortraitW = 1000;

// The leaderboard's columns, left-aligned rank and name: upright the row is narrower and
// the columns closer.
void RatingColumns(Label* rank, Label* name, Label* score, Label* time, Label* mine) {
  rank->hAlign = name->hAlign = HAlign::Left;
  kit::Portrait(rank->element(), {-420, 0}, {140, 0});
  kit::Portrait(name->element(), {-150, 0}, {360, 0});
  if (mine) kit::Portrait(mine->element(), {90, 0}, {90, 0});
  kit::Portrait(score->element(), {230, 0}, {170, 0});
  kit::Portrait(time->element(), {405, 0}, {180, 0});
}

// One leaderboard row: rank, name, score and time.
Element* RatingTemplate(Engine& engine) {
  Element* t = engine.CreateTemplate("ratingObj");
  t->size = {1360, 96};
  auto* img = t->AddComponent<Image>();
  img->color = kCardLight;
  img->cornerRadius = 14;
  img->hitTarget = false;
  auto* row = t->AddComponent<RatingObjController>();
  row->noTxt = kit::Text(t, "noTxt", "", 44, {-560, 0}, {160, 80}, kit::kVermilion);
  row->NameTxt = kit::Text(t, "NameTxt", "", 44, {-220, 0}, {520, 80}, kit::kInk);
  row->NameTxt->richText = false;  // a name is shown as the player typed it
  row->TitleTxt = kit::Text(t, "TitleTxt", "", 44, {250, 0}, {220, 80});
  row->TimeTxt = kit::Text(t, "TimeTxt", "", 44, {520, 0}, {220, 80});
  // A row shared from this device: a word and a tint.
  row->MineTxt = kit::Text(t, "MineTxt", "", 44, {90, 0}, {100, 56}, kit::kJade);
  RatingColumns(row->noTxt, row->NameTxt, row->TitleTxt, row->TimeTxt, row->MineTxt);
  row->MineTxt->element()->SetShown(false);
  row->mineClr = {0.878f, 0.937f, 0.898f, 1};
  return t;
}

Element* Spinner(Element* parent, MenuSceneFeel* feel) {
  Element* ring = parent->CreateChild("Dots");
  ring->size = {180, 180};
  ring->anchoredPosition = {0, 40};
  constexpr int kDots = 8;
  for (int i = 0; i < kDots; ++i) {
    const float a = 2 * 3.14159265f * static_cast<float>(i) / kDots;
    Element* d = kit::Box(ring, "Dot" + std::to_string(i), {70 * std::sin(a), 70 * std::cos(a)}, {28, 28},
                          kit::kVermilion);
    auto* img = d->GetComponent<Image>();
    img->cornerRadius = 14;
    img->hitTarget = false;
    feel->dots.push_back(img);
  }
  return ring;
}

// The title screen.
Element* TitleScreen(Build& b, Element* root, Language_ImageController* images) {
  MenuController* m = b.m;
  Element* wait = b.Screen(root, "WaitPanel", nullptr, nullptr);
  Resources& res = *b.engine.services().resources;
  const Picture chs = res.LoadPicture("pictures/logo_chs.png");
  const Picture eng = res.LoadPicture("pictures/logo_eng.png");
  if (chs.width > 0 && eng.width > 0) {
    kit::Portrait(images->AddWorded(kit::PictureBox(wait, "Logo", chs, {0, 150}, 1000), chs, eng)->element(),
                  {0, 350});
  } else {
    kit::Portrait(
        b.w.Text(wait, "Logo", "詩句拼圖", "Poem Tiles", 160, {0, 150}, {1400, 260}, kit::kInk, FontFace::Poem)
            ->element(),
        {0, 350}, {1000, 260});
  }
  kit::Portrait(b.w.MakeButton(
                       wait, "StartBtn", "開始", "Start", {0, -120}, {560, 150}, [m] { m->OnStart(); }, kit::kVermilion)
                    ->element(),
                {0, -200});
  // The day's poem for one player, with the streak of days it was solved beside it (under it upright).
  kit::Portrait(b.w.MakeButton(wait, "TodayBtn", "今日一詩", "Today's poem", {0, -290}, {460, 140},
                               [m] { m->OnToday(); }, kit::kJade)
                    ->element(),
                {0, -400});
  m->streakTxt = kit::Text(wait, "StreakTxt", "", 44, {500, -290}, {420, 70}, kit::kJade);
  m->streakTxt->hAlign = HAlign::Left;
  kit::Portrait(m->streakTxt->element(), {0, -530});
  return wait;
}

Element* PlayerScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* players = b.Screen(root, "PlayerPanel", "幾位玩家？", "How many players?");
  b.Choices(players, 640, {"OnePlayerBtn", "一人遊戲", "One player", [m] { m->OnPlayer(1); }},
            {"TwoPlayersBtn", "二人遊戲", "Two players", [m] { m->OnPlayer(2); }});
  return players;
}

Element* ThemeScreen(Build& b, Element* root) {
  Element* themes = b.Screen(root, "ThemePanel", "選擇主題", "Choose a theme");
  ScrollView* themeList = MakeScrollView(themes, "ThemeList", {0, -55}, {1660, 630}, "themeParent");
  themeList->columns = 2;
  themeList->cellSize = {780, 150};
  themeList->spacing = {36, 32};
  kit::TurnList(themeList, 2, 1);
  kit::PortraitColumn(themeList->element(), kPortraitListTop, kPortraitListBottom, 860);
  b.m->themeParent = themeList->content;
  return themes;
}

Element* PoemScreen(Build& b, Element* root) {
  Element* poems = b.Screen(root, "PoemPanel", nullptr, nullptr);
  Label* themeTitle =
      b.Heading(kit::Text(poems, "poemTitleTxt", "", 80, {0, kTitleY}, {1240, 120}, kit::kInk, FontFace::Poem));
  kit::Pin(themeTitle->element(), kTop);
  ScrollView* poemList = MakeScrollView(poems, "PoemList", {0, -55}, {1720, 630}, "poemParent");
  poemList->columns = 2;
  poemList->cellSize = kPoemCell;
  poemList->spacing = {40, 24};
  kit::TurnList(poemList, 2, 1);
  kit::PortraitColumn(poemList->element(), kPortraitListTop, kPortraitListBottom, 880);
  kit::Portrait(themeTitle->element(), {0, kPortraitTitleY}, {1000, 120}, kTop);
  b.m->poemTitleTxt = themeTitle;
  b.m->poemParent = poemList->content;
  return poems;
}

// The level buttons, shared by the level screen and the leaderboard's level choice.
constexpr const char* kLevelChs[] = {"簡單", "普通", "困難"};
constexpr const char* kLevelEng[] = {"Easy", "Normal", "Hard"};
constexpr Color kLevelCard[] = {kit::kJade, kit::kInk, kit::kVermilion};

// The Easy, Normal and Hard buttons side by side, names given in that order; upright,
// one above the other from portraitTop down.
void LevelButtons(Build& b, Element* parent, const std::array<const char*, 3>& names,
                  const std::function<void(int)>& press, float portraitTop) {
  for (int i = 0; i < 3; ++i)
    kit::Portrait(b.w.MakeButton(
                         parent, names[static_cast<size_t>(i)], kLevelChs[i], kLevelEng[i],
                         {static_cast<float>(i - 1) * 600, -20}, {520, 180}, [press, i] { press(i); }, kLevelCard[i])
                      ->element(),
                  {0, portraitTop - static_cast<float>(i) * 240});
}

Element* LevelScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* level = b.Screen(root, "LevelPanel", "選擇難度", "Choose a level");
  LevelButtons(b, level, {"EasyBtn", "NormalBtn", "HardBtn"}, [m](int i) { m->OnLevel(i); }, 240);
  return level;
}

Element* MultiThemeScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* multi = b.Screen(root, "MultiThemePanel", "二人模式", "Two players");
  b.Choices(multi, 660, {"SharedPoemBtn", "同一首詩", "One shared poem", [m] { m->OnMultiTheme(0); }},
            {"OwnPoemBtn", "各選一首", "One poem each", [m] { m->OnMultiTheme(1); }});
  return multi;
}

Element* RatingSelectScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* ratingSelect = b.Screen(root, "RatingSelectPanel", "排行榜", "Leaderboard");
  m->ratingPoemTxt = b.Heading(kit::Text(ratingSelect, "ratingPoemTxt", "", 64, {0, 320}, {1200, 90}, kit::kVermilion,
                                         FontFace::Poem));
  kit::Portrait(m->ratingPoemTxt->element(), {0, 560}, {1000, 90});
  kit::Portrait(
      b.w.Text(ratingSelect, "Hint", "選擇難度", "Choose a level", 48, {0, 220}, {1000, 70}, kit::kInkSoft)->element(),
      {0, 450});
  kit::Portrait(b.w.MakeButton(ratingSelect, "RatingPoemBtn", "換一首詩", "Another poem", {-300, -260}, {520, 140},
                               [m] { m->OnRatingPoem(); }, kit::kInk, kit::kPaper, 48)
                    ->element(),
                {0, -560});
  LevelButtons(b, ratingSelect, {"RatingEasyBtn", "RatingNormalBtn", "RatingHardBtn"},
               [m](int i) { m->OnRating(i); }, 280);
  // Beside "another poem" (under it upright): the daily board of today's poem, whatever poem the screen names.
  kit::Portrait(b.w.MakeButton(ratingSelect, "TodayBoardBtn", "今日榜", "Today's board", {300, -260}, {520, 140},
                               [m] { m->OnRatingToday(); }, kit::kJade, kit::kPaper, 48)
                    ->element(),
                {0, -720});
  return ratingSelect;
}

// The leaderboard: rows under ratingParent.
Element* RatingScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* rating = b.Screen(root, "RatingPanel", "排行榜", "Leaderboard");
  m->ratingHeadTxt = b.Heading(kit::Text(rating, "ratingHeadTxt", "", 56, {0, 340}, {1300, 80}, kit::kVermilion,
                                         FontFace::Poem));
  kit::Portrait(m->ratingHeadTxt->element(), {0, -370}, {1000, 80}, kTop);
  Element* head = rating->CreateChild("RatingHead");
  head->anchoredPosition = {0, 250};
  head->size = {1360, 70};
  kit::Portrait(head, {0, -470}, {kRatingRowPortraitW, 70}, kTop);
  RatingColumns(b.w.Text(head, "Rank", "名次", "Rank", 44, {-560, 0}, {160, 64}, kit::kInkSoft),
                b.w.Text(head, "Name", "玩家", "Player", 44, {-200, 0}, {560, 64}, kit::kInkSoft),
                b.w.Text(head, "Score", "正確率", "Score", 44, {250, 0}, {220, 64}, kit::kInkSoft),
                b.w.Text(head, "Time", "時間", "Time", 44, {520, 0}, {220, 64}, kit::kInkSoft), nullptr);
  ScrollView* ratingList = MakeScrollView(rating, "RatingList", {0, -95}, {1420, 550}, "ratingParent");
  ratingList->cellSize = {1360, 96};
  ratingList->spacing = {0, 14};
  kit::TurnList(ratingList, 1, 1, {kRatingRowPortraitW, 96});
  kit::PortraitColumn(ratingList->element(), 530, kPortraitListBottom, kRatingRowPortraitW);  // clear of the side edges
  Element* noRecords =
      b.w.Text(rating, "NoRecordsTxt", "尚無紀錄", "No records yet", 52, {0, -60}, {1000, 90}, kit::kInkSoft)
          ->element();
  noRecords->SetShown(false);
  // A query that did not reach the service, with the way to ask again.
  Element* error = rating->CreateChild("RatingErrorObj");
  error->size = {1200, 400};
  error->anchoredPosition = {0, -80};
  kit::Portrait(error, {0, -80}, {1000, 400});
  kit::Portrait(b.w.Text(error, "RatingErrorTxt", "連不上排行榜", "Could not reach the leaderboard", 52, {0, 60},
                         {1100, 90}, kit::kInkSoft)
                    ->element(),
                {0, 60}, {960, 90});
  b.w.MakeButton(error, "RatingRetryBtn", "重試", "Retry", {0, -90}, {400, 140}, [m] { m->OnRatingRetry(); },
                 kit::kInk, kit::kPaper, 48);
  error->SetShown(false);
  m->ratingErrorObj = error;
  b.m->ratingParent = ratingList->content;
  b.m->ratingEmptyObj = noRecords;
  return rating;
}

Element* SettingScreen(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* setting = b.Screen(root, "SettingPanel", "設定", "Settings");
  b.w.Text(setting, "MusicLabel", "音樂", "Music", 60, {-260, 200}, {420, 110});
  Element* tog = kit::Box(setting, "MusicStatetog", {240, 200}, {260, kBarButtonH}, kit::kPaperDeep);
  tog->GetComponent<Image>()->cornerRadius = kBarButtonH / 2;
  b.w.Text(tog, "Off", "關", "Off", 48, {50, 0}, {120, 90}, kit::kInkSoft);
  Element* on = kit::Box(tog, "On", {0, 0}, {260, kBarButtonH}, kit::kJade);
  on->stretch = true;
  on->GetComponent<Image>()->cornerRadius = kBarButtonH / 2;
  on->GetComponent<Image>()->hitTarget = false;
  b.w.Text(on, "OnText", "開", "On", 48, {-50, 0}, {120, 90}, kit::kPaper);
  auto* toggle = tog->AddComponent<Toggle>();
  toggle->checkmark = on;
  toggle->onValueChanged.push_back([m](bool) { m->OnChangeMusic(); });
  b.w.Text(setting, "LanguageLabel", "語言", "Language", 60, {-260, 30}, {420, 110});
  b.w.MakeButton(
      setting, "LanguageSwitch", "English", "中文", {240, 30}, {260, kBarButtonH}, [m] { m->OnChangeLanguage(); },
      kit::kInk, kit::kPaper, 48);
  b.w.MakeButton(
      setting, "ContactBtn", "聯絡我們", "Contact us", {0, -180}, {560, 140}, [m] { m->CallInfo(); }, kit::kVermilion);
  kit::Text(setting, "ContactAddress", AppSettings::Current().contactEmail, 44, {0, -300}, {1000, 64}, kit::kInkSoft);
  m->MusicStatetog = toggle;
  return setting;
}

// Player caption of the theme and poem screens, shown with them.
void PlayerCaption(Build& b, Element* root, MenuSceneFeel* feel) {
  Panel* caption = kit::PanelFill(root, "PlayerCaption", kit::kClear, false);
  b.m->playerPoemTitleTxt = b.Heading(kit::Text(caption->element(), "playerPoemTitleTxt", "", 52, {0, 350}, {700, 70},
                                                kit::kVermilion, FontFace::Poem));
  kit::Pin(b.m->playerPoemTitleTxt->element(), kTop);
  kit::Portrait(b.m->playerPoemTitleTxt->element(), {0, -350}, {1000, 70}, kTop);
  feel->caption = caption;
  // Under the caption: both players choose again after player 2 took another theme.
  Label* rechoose = kit::Text(caption->element(), "rechooseTxt", "", 44, {0, 290}, {1400, 60}, kit::kInkSoft);
  kit::Pin(rechoose->element(), kTop);
  kit::Portrait(rechoose->element(), {0, -420}, {1040, 60}, kTop);
  rechoose->element()->SetShown(false);
  b.m->rechooseTxt = rechoose;
}

// The bar above the screens.
void TopBar(Build& b, Element* root) {
  MenuController* m = b.m;
  m->backBtn =
      b.w.MakeButton(
             root, "BackBtn", "返回", "Back", {-780, kBarY}, {300, kBarButtonH}, [m] { m->OnBack(); }, kit::kInk,
             kit::kPaper, 52)
          ->element();
  kit::Pin(m->backBtn, kTopLeft);
  m->lanBtn = b.w.MakeButton(
                     root, "LanguageBtn", "English", "中文", {520, kBarY}, {260, kBarButtonH}, [m] { m->OnChangeLanguage(); },
                     kit::kVermilion, kit::kPaper, 48)
                  ->element();
  kit::Pin(m->lanBtn, kTopRight);
}

// The pull-out menu, with a shade behind it that closes it when tapped, and the bar's
// button that opens it.
void PullOutMenu(Build& b, Element* root, MenuSceneFeel* feel) {
  MenuController* m = b.m;
  Element* shade = kit::Box(root, "MenuShade", {0, 0}, {}, {0.118f, 0.102f, 0.086f, 0.25f});
  shade->stretch = true;
  shade->AddComponent<::pt::Button>()->AddListener([m] { m->OnMenu(); });
  shade->SetShown(false);
  feel->shade = shade;
  // Along the right edge, the canvas's height, just outside it while closed.
  constexpr float kDrawerW = 520;
  Element* drawer = kit::Box(root, "MenuDrawer", {kDrawerW / 2, 0}, {kDrawerW, 0}, kit::kPaperDeep);
  drawer->anchor = kRight;
  kit::Share(drawer, {0, 1});
  auto* anim = drawer->AddComponent<Animator>();
  anim->slideParameter = "Open";
  anim->closedPosition = {kDrawerW / 2, 0};
  anim->openPosition = {-kDrawerW / 2, 0};
  b.Heading(b.w.Text(drawer, "DrawerTitle", "選單", "Menu", 64, {0, 300}, {420, 100}, kit::kInk, FontFace::Poem));
  m->ratingbtn =
      b.w.MakeButton(drawer, "RatingBtn", "排行榜", "Leaderboard", {0, 150}, {420, kBarButtonH}, [m] { m->OnRatingSelect(); })
          ->element();
  b.w.MakeButton(drawer, "SettingBtn", "設定", "Settings", {0, -20}, {420, kBarButtonH}, [m] {
    m->OnSetting();
    if (m->isMenu) m->OnMenu();
  });
  b.w.MakeButton(drawer, "MyRecordsBtn", "我的紀錄", "My records", {0, -190}, {420, kBarButtonH}, [m] {
    if (m->myRecords) m->myRecords->Open();
    if (m->isMenu) m->OnMenu();
  });
  b.w.MakeButton(drawer, "HowToBtn", "玩法說明", "How to play", {0, -360}, {420, kBarButtonH}, [m] { m->OnHowTo(); });
  m->menuBtn =
      b.w.MakeButton(
             root, "MenuBtn", "選單", "Menu", {800, kBarY}, {260, kBarButtonH}, [m] { m->OnMenu(); }, kit::kInk,
             kit::kPaper, 52)
          ->element();
  kit::Pin(m->menuBtn, kTopRight);
  m->MenuAnim = anim;
}

// "My records": over the screens and the drawer, closed by its button or Back.
void MyRecordsScreen(Build& b, Element* root) {
  Element* screen = kit::Box(root, "MyRecordsPanel", {0, 0}, {}, kit::kPaper);
  screen->stretch = true;
  auto* records = screen->AddComponent<MyRecordsController>();
  auto* fill = screen->AddComponent<kit::FillLength>();
  Element* card = kit::Box(screen, "Card", {0, 45}, {1500, 830}, kCardLight);
  card->GetComponent<Image>()->cornerRadius = 24;
  kit::Portrait(card, {0, 70}, {1020, 1660});
  kit::Portrait(
      b.Heading(b.w.Text(screen, "Title", "我的紀錄", "My records", 80, {0, 400}, {900, 110}, kit::kInk, FontFace::Poem))
          ->element(),
      {0, 820});
  // The summary scrolls between the title and the button rather than shrinking to fit.
  ScrollView* list = MakeScrollView(screen, "RecordsList", {0, 60}, {1400, 550}, "RecordsParent");
  kit::Portrait(list->element(), {0, 740}, {960, 1290});  // from its top edge, as on the side
  list->padding = 8;
  records->list = list;
  records->body = kit::Text(list->content, "RecordsTxt", "", 48, {0, 0}, {1360, 0}, kit::kInk);
  records->body->hAlign = HAlign::Left;
  records->body->vAlign = VAlign::Top;
  records->body->richText = false;  // poem titles as they stand
  kit::Portrait(b.w.MakeButton(screen, "MyRecordsCloseBtn", "返回", "Back", {0, -295}, {380, 140},
                               [records] { records->Close(); }, kit::kVermilion)
                    ->element(),
                {0, -690});
  fill->Capture();
  screen->SetShown(false);
  b.m->myRecords = records;
}

// "How to play": the opening's how-to card over the screens, the bar and the drawer, until tapped.
void HowToScreen(Build& b, Element* root, Language_ImageController* images) {
  MenuController* m = b.m;
  Element* screen = kit::Box(root, "HowToPanel", {0, 0}, {}, kit::kPaper);
  screen->stretch = true;
  screen->AddComponent<::pt::Button>()->AddListener([m] { m->CloseHowTo(); });
  // Smaller than in the opening, so that the line under it and the band of the site's
  // notice stay clear of it.
  constexpr Vec2 kWide{1500, 844};
  Element* card = MakeOpeningCard(b.engine, screen, "HowToCard", OpeningCard::HowTo, images, b.w.texts, kWide.x);
  card->stretch = false;
  card->size = kWide;
  card->anchoredPosition = {0, 105};
  // Upright, its parts stand in a column from near the top edge.
  kit::Portrait(card, {0, 100}, {kit::kPortrait.x, HowToUprightHeight()});
  Label* close = b.w.Text(screen, "HowToCloseTxt", "輕觸任何地方返回", "Tap anywhere to go back", 44, {0, -350},
                          {1200, 70}, kit::kInkSoft);
  kit::Portrait(close->element(), {0, -765}, {1000, 70});
  screen->SetShown(false);
  m->howToPanel = screen;
}

// Back on the title screen: whether to quit, over everything but the loading indicator.
void QuitQuestion(Build& b, Element* root) {
  MenuController* m = b.m;
  Element* shade = kit::Box(root, "QuitAsk", {0, 0}, {}, kit::kShade);
  shade->stretch = true;  // takes every press that misses the card's buttons
  Element* card = kit::Box(shade, "Card", {0, 0}, {900, 600}, kit::kPaper);
  card->GetComponent<Image>()->cornerRadius = 24;
  b.w.Text(card, "QuitAskTxt", "要離開詩句拼圖嗎？", "Quit Poem Tiles?", 64, {0, 170}, {800, 120}, kit::kInk);
  b.w.MakeButton(card, "QuitBtn", "離開", "Quit", {0, -20}, {440, kBarButtonH}, [m] { m->OnQuitAnswer(true); },
                 kit::kVermilion);
  b.w.MakeButton(card, "StayBtn", "留下", "Stay", {0, -185}, {440, kBarButtonH}, [m] { m->OnQuitAnswer(false); });
  shade->SetShown(false);
  m->quitAsk = shade;
}

// The loading indicator, over everything.
void LoadingIndicator(Build& b, Element* root, MenuSceneFeel* feel) {
  Element* loading = root->CreateChild("LoadingObj");
  loading->size = {600, 400};
  Spinner(loading, feel);
  b.w.Text(loading, "LoadingText", "載入中…", "Loading…", 48, {0, -110}, {600, 80}, kit::kInkSoft);
  loading->SetShown(false);
  b.m->LoadingObj = loading;
}

}  // namespace

void BuildMenuScene(Engine& engine) {
  Element* root = kit::CanvasRoot(engine, "MenuCanvas");
  kit::Fill(root, "Paper", kit::kPaper)->GetComponent<Image>()->hitTarget = false;
  auto* texts = root->AddComponent<Language_TextController>();
  auto* images = root->AddComponent<Language_ImageController>();
  auto* m = root->AddComponent<MenuController>();
  auto* feel = root->AddComponent<MenuSceneFeel>();
  feel->menu = m;
  Build b{engine, m, {texts, 56}};

  // In the controller's panel order (a braced list is built left to right).
  Element* panels[] = {TitleScreen(b, root, images), PlayerScreen(b, root), ThemeScreen(b, root),
                       PoemScreen(b, root), LevelScreen(b, root), MultiThemeScreen(b, root),
                       RatingSelectScreen(b, root), RatingScreen(b, root), SettingScreen(b, root)};
  for (size_t i = 0; i < 9; ++i) m->myCanvs[i] = panels[i]->GetComponent<Panel>();

  PlayerCaption(b, root, feel);
  TopBar(b, root);
  PullOutMenu(b, root, feel);
  MyRecordsScreen(b, root);
  HowToScreen(b, root, images);
  QuitQuestion(b, root);
  LoadingIndicator(b, root, feel);
  m->poemCard = BuildPoemCard(root, b.w);

  m->themeObj = ThemeTemplate(engine);
  m->poemObj = PoemTemplate(engine);
  m->ratingObj = RatingTemplate(engine);
}

}  // namespace pt
