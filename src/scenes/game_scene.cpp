// The game scenes: "Game" for one player and "GameMultiPlay" for two boards side by
// side. Both start as the loading screen looks: the cover shown, every state panel hidden.
#include <algorithm>

#include "game/game_controller.h"
#include "game/items.h"
#include "opening/language.h"
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {

constexpr Color kCard{0.992f, 0.976f, 0.933f, 1};       // loose tiles
constexpr Color kFixedCard{0.851f, 0.788f, 0.655f, 1};  // punctuation and given tiles
constexpr Color kSlotBed{0.871f, 0.812f, 0.690f, 1};
constexpr Color kVeil{0.953f, 0.918f, 0.827f, 0.88f};

// Fits the preview lines into their area: lines get at most maxLine units each and
// shrink together when a long poem has many.
class FitLines : public ComponentOf<FitLines> {
 public:
  float maxLine = 96;
  float spacing = 12;
  void Update() override {
    Element* e = element();
    const size_t n = e->childCount();
    if (n == 0) return;
    const float room = (e->size.y - spacing * static_cast<float>(n - 1)) / static_cast<float>(n);
    const float h = std::min(maxLine, std::max(room, 24.0f));
    for (auto& ch : e->children()) ch->size.y = h;
  }
};

// Registers each fixed wording in both languages.
struct Words {
  Language_TextController* texts;
  Label* Add(Label* l, const char* chs, const char* eng) {
    l->text = chs;
    return texts->AddWorded(l, chs, eng);
  }
  Label* Text(Element* parent, const std::string& name, const char* chs, const char* eng, float size, Vec2 pos,
              Vec2 box, Color c = kit::kInk) {
    return Add(kit::Text(parent, name, chs, size, pos, box, c), chs, eng);
  }
  Button* MakeButton(Element* parent, const std::string& name, const char* chs, const char* eng, Vec2 pos, Vec2 box,
                     std::function<void()> fn, Color card = kit::kInk, Color text = kit::kPaper) {
    Button* b = kit::MakeButton(parent, name, chs, pos, box, std::move(fn), card, text);
    Add(b->element()->GetComponentInChildren<Label>(), chs, eng);
    return b;
  }
};

Label* Poem(Element* parent, const std::string& name, float size, Vec2 pos, Vec2 box, Color c = kit::kInk) {
  return kit::Text(parent, name, "", size, pos, box, c, FontFace::Poem);
}

Element* Card(Element* parent, const std::string& name, Vec2 pos, Vec2 box, Color c = kit::kPaperDeep) {
  Element* e = kit::Box(parent, name, pos, box, c);
  e->GetComponent<Image>()->cornerRadius = 24;
  e->GetComponent<Image>()->hitTarget = false;
  return e;
}

struct Sizes {
  float slot;      // answer and selection slots
  float tile;      // tiles, at least 96
  float glyph;     // tile character size
  float frame;     // normal outline
  float selected;  // outline of the selected slot
};

// One slot template: a bed, its frame (the slot's second image) and, for answer
// slots, the mark shown under a wrong slot.
Element* SlotTemplate(Engine& engine, const std::string& name, const Sizes& z, Color bed, bool withMark,
                      Color normal) {
  Element* s = engine.CreateTemplate(name);
  s->size = {z.slot, z.slot};
  auto* img = s->AddComponent<Image>();
  img->color = bed;
  img->cornerRadius = 10;
  auto* slot = s->AddComponent<ItemSlotController>();
  slot->frameBorder = z.frame;
  slot->selectedFrameBorder = z.selected;
  Element* frame = s->CreateChild("Frame");
  frame->stretch = true;
  auto* f = frame->AddComponent<Image>();
  f->color = normal;
  f->border = z.frame;
  f->cornerRadius = 10;
  f->hitTarget = false;
  if (withMark) {
    Label* mark = kit::Text(s, "WrongMark", "×", z.slot * 0.42f, {0, -z.slot * 0.5f - z.slot * 0.24f},
                            {z.slot * 0.6f, z.slot * 0.48f}, Color{1, 0, 0, 1});
    mark->element()->SetShown(false);
    slot->wrongMark = mark->element();
  }
  return s;
}

Element* TileTemplate(Engine& engine, Canvas* canvas, const Sizes& z) {
  Element* t = engine.CreateTemplate("ItemObj");
  t->size = {z.tile, z.tile};
  auto* img = t->AddComponent<Image>();
  img->color = kCard;
  img->cornerRadius = 12;
  auto* fade = t->AddComponent<Panel>();
  auto* item = t->AddComponent<itemController>();
  Element* edge = t->CreateChild("Edge");
  edge->stretch = true;
  auto* e = edge->AddComponent<Image>();
  e->color = kit::kInkSoft;
  e->border = 2;
  e->cornerRadius = 12;
  e->hitTarget = false;
  Label* text = Poem(t, "Text", z.glyph, {0, 0}, {z.tile - 8, z.tile - 8});
  item->TxtObj = text;
  item->myCanvas = canvas;
  item->myFadeGroup = fade;
  return t;
}

Element* PoemLineTemplate(Engine& engine, float width, float fontSize) {
  Element* line = engine.CreateTemplate("poemObj");
  line->size = {width, 96};
  line->AddComponent<Label>();
  Label* l = line->GetComponent<Label>();
  l->face = FontFace::Poem;
  l->fontSize = fontSize;
  l->color = kit::kInk;
  return line;
}

// A container laid out by a layout group.
Element* Row(Element* parent, const std::string& name, Vec2 pos, Vec2 box, LayoutGroup::Direction d, float spacing) {
  Element* e = parent->CreateChild(name);
  e->anchoredPosition = pos;
  e->size = box;
  auto* g = e->AddComponent<LayoutGroup>();
  g->direction = d;
  g->spacing = spacing;
  return e;
}

Element* PreviewArea(Element* parent, Vec2 finalPos, Vec2 box, float maxLine) {
  // The set-up mirrors the preview's vertical offset once the lines exist, so it is
  // placed at the mirror image of where it is shown.
  Element* e = Row(parent, "PoemParent", {finalPos.x, -finalPos.y}, box, LayoutGroup::Direction::Vertical, 12);
  e->AddComponent<FitLines>()->maxLine = maxLine;
  return e;
}

InputField* NameInput(Element* parent, Words& w, Vec2 pos, Vec2 box) {
  Element* e = kit::Box(parent, "nameInput", pos, box, kCard);
  e->GetComponent<Image>()->cornerRadius = 14;
  auto* field = e->AddComponent<InputField>();
  field->characterLimit = 16;  // the service keeps at most 16
  field->textLabel = kit::Text(e, "Text", "", 52, {0, 0}, {box.x - 40, box.y - 16});
  field->placeholder = w.Text(e, "Placeholder", "輸入名字", "Your name", 44, {0, 0}, {box.x - 40, box.y - 16},
                              kit::kInkSoft);
  return field;
}

struct Common {
  Element* root;
  Canvas* canvas;
  GameController* gc;
  Words words;
};

Common BeginScene(Engine& engine, const std::string& name) {
  Common c;
  c.root = kit::CanvasRoot(engine, name);
  c.canvas = c.root->GetComponent<Canvas>();
  c.gc = c.root->AddComponent<GameController>();
  c.words.texts = c.root->AddComponent<Language_TextController>();
  c.root->AddComponent<Language_ImageController>();  // the game screens carry no worded pictures
  c.gc->ansObjnormalClr = kit::kInkSoft;
  c.gc->lockedTileClr = kFixedCard;
  c.gc->myCanvs.assign(kCanvasSlots, nullptr);
  kit::Fill(c.root, "Paper", kit::kPaper)->GetComponent<Image>()->hitTarget = false;
  return c;
}

void MakeTemplates(Engine& engine, Common& c, const Sizes& z, float previewWidth, float previewFont) {
  GameController* gc = c.gc;
  gc->ansObj = SlotTemplate(engine, "ansObj", z, kSlotBed, true, gc->ansObjnormalClr);
  gc->comObj = SlotTemplate(engine, "comObj", z, kit::kPaper, false, gc->ansObjnormalClr);
  gc->selectObj = SlotTemplate(engine, "selectObj", z, kSlotBed, false, gc->ansObjnormalClr);
  gc->ItemObj = TileTemplate(engine, c.canvas, z);
  gc->poemObj = PoemLineTemplate(engine, previewWidth, previewFont);
}

Panel* Cover(Common& c) {
  Panel* cover = kit::PanelFill(c.root, "couldObj", kit::kPaper, true);
  Element* e = cover->element();
  kit::Text(e, "Title", "詩句拼圖", 120, {0, 440}, {900, 150}, kit::kInk, FontFace::Poem);
  Element* seal = kit::Box(e, "Seal", {520, 440}, {110, 110}, kit::kVermilion);
  seal->GetComponent<Image>()->cornerRadius = 12;
  kit::Text(seal, "Mark", "詩", 72, {0, 0}, {100, 100}, kit::kPaper, FontFace::Poem);
  return cover;
}

void MenuOverlay(Common& c) {
  GameController* gc = c.gc;
  Element* menu = c.root->CreateChild("menuObj");
  menu->stretch = true;
  menu->AddComponent<Image>()->color = kit::kShade;  // takes the input meant for the board below
  menu->SetShown(false);
  Element* card = Card(menu, "Card", {0, 0}, {760, 640}, kit::kPaper);
  c.words.Text(card, "Title", "暫停", "Paused", 80, {0, 220}, {600, 110});
  Element* tog = kit::Box(card, "musicTog", {-150, 70}, {110, 110}, kit::kPaperDeep);
  tog->GetComponent<Image>()->cornerRadius = 16;
  auto* toggle = tog->AddComponent<Toggle>();
  Element* check = kit::Box(tog, "Checkmark", {0, 0}, {70, 70}, kit::kVermilion);
  check->GetComponent<Image>()->cornerRadius = 10;
  check->GetComponent<Image>()->hitTarget = false;
  toggle->checkmark = check;
  toggle->onValueChanged.push_back([gc](bool) { gc->OnMusic(); });
  c.words.Text(card, "MusicLabel", "音樂", "Music", 60, {60, 70}, {260, 100});
  c.words.MakeButton(card, "Continue", "繼續", "Continue", {0, -80}, {440, 110}, [gc] { gc->OnMenu(); });
  c.words.MakeButton(card, "Tomenu", "回主選單", "Back to menu", {0, -220}, {440, 110}, [gc] { gc->Tomenu(); },
                     kit::kVermilion);
  gc->menuObj = menu;
  gc->musicTog = toggle;
}

void MenuButton(Common& c, Vec2 pos) {
  GameController* gc = c.gc;
  Button* b = c.words.MakeButton(c.root, "menuBtn", "選單", "Menu", pos, {180, 96}, [gc] { gc->OnMenu(); });
  b->element()->SetShown(false);
  gc->menuBtn = b->element();
}

void LoadingIndicator(Common& c) {
  Label* l = c.words.Text(c.root, "loadingObj", "載入中…", "Loading…", 52, {0, -460}, {600, 80}, kit::kInkSoft);
  c.gc->loadingObj = l->element();
}

// Result labels of one board, centred at x, the title at top.
void ResultLabels(Common& c, Element* panel, PlayerBoard& b, float x, float top, float width) {
  b.ResultPoemTitleTxt = Poem(panel, "ResultPoemTitleTxt", 300, {x, top}, {width, 110});
  b.ResultLevelTxt = kit::Text(panel, "ResultLevelTxt", "", 52, {x, top - 95}, {width, 80}, kit::kInkSoft);
  c.words.Text(panel, "TimeCaption", "時間", "Time", 52, {x - 160, top - 210}, {260, 90});
  b.ResultTimeTxt = kit::Text(panel, "ResultTimeTxt", "", 72, {x + 120, top - 210}, {320, 110});
  c.words.Text(panel, "CorrectCaption", "正確率", "Correct", 52, {x - 160, top - 330}, {260, 90});
  b.CorrectTxt = kit::Text(panel, "CorrectTxt", "", 72, {x + 120, top - 330}, {320, 110});
}

// Share labels and the name form of one board, centred at x.
void ShareLabels(Common& c, Element* panel, PlayerBoard& b, float x, float width) {
  b.SharePoemTitleTxt = Poem(panel, "SharePoemTitleTxt", 300, {x, 300}, {width, 110});
  b.ShareLevelTxt = kit::Text(panel, "ShareLevelTxt", "", 52, {x, 210}, {width, 70}, kit::kInkSoft);
  b.ShareTimeTxt = kit::Text(panel, "ShareTimeTxt", "", 60, {x - 130, 120}, {280, 90});
  b.CorrectTxt_Share = kit::Text(panel, "CorrectTxt_Share", "", 60, {x + 150, 120}, {240, 90});
  b.nameInput = NameInput(panel, c.words, {x, -10}, {std::min(width, 640.0f), 110});
  b.ShareWrongTxt = kit::Text(panel, "ShareWrongTxt", "", 40, {x, -110}, {width, 70}, kit::kVermilion);
}

}  // namespace

// ---------------------------------------------------------------- one player

void BuildGameScene(Engine& engine) {
  Common c = BeginScene(engine, "GameCanvas");
  GameController* gc = c.gc;
  Words& w = c.words;
  PlayerBoard& b = gc->player1_;
  const Sizes z{136, 112, 84, 4, 12};
  MakeTemplates(engine, c, z, 1200, 64);
  b.ansPerLine = 11;
  b.ansSlotSpacing = 16;

  // Play panel.
  Panel* play = kit::PanelFill(c.root, "PlayPanel", kit::kClear, false);
  Element* p = play->element();
  b.GamePoemNameTxt = Poem(p, "GamePoemNameTxt", 300, {0, 430}, {1200, 110});
  w.Text(p, "ProcessCaption", "進度", "Part", 44, {700, 440}, {140, 76}, kit::kInkSoft);
  b.ProcessTxt = kit::Text(p, "ProcessTxt", "", 60, {840, 440}, {160, 90});
  Card(p, "AnsBack", {0, 110}, {1840, 400});
  b.AnsParent = Row(p, "AnsParent", {0, 110}, {1800, 380}, LayoutGroup::Direction::Vertical, 56);
  w.Text(p, "SelectCaption", "選字", "Tiles", 44, {0, -140}, {400, 60}, kit::kInkSoft);
  Card(p, "SelectBack", {0, -270}, {1240, 200});
  b.SelectParent = Row(p, "SelectParent", {0, -270}, {1200, 180}, LayoutGroup::Direction::Horizontal, 28);
  w.Text(p, "Hint", "把字塊拖到空格，或輕觸兩格交換", "Drag a tile into a blank, or tap two slots to swap", 40,
         {0, -450}, {1500, 70}, kit::kInkSoft);
  gc->myCanvs[kPlayCanvas] = play;

  MenuButton(c, {-830, 440});
  gc->couldObj = Cover(c);

  // Waiting panel: the poem and its preview, and the way into play.
  Panel* wait = kit::PanelFill(c.root, "WaitPanel", kit::kClear, false);
  Element* wp = wait->element();
  Card(wp, "Card", {0, -50}, {1360, 820});
  b.PoemNameTxt = Poem(wp, "PoemNameTxt", 300, {0, 270}, {1200, 120});
  b.PoemParent = PreviewArea(wp, {0, -40}, {1240, 460}, 96);
  w.MakeButton(wp, "StartBtn", "開始", "Start", {0, -370}, {380, 116}, [gc] { gc->OnStart(); }, kit::kVermilion);
  gc->myCanvs[kWaitCanvas] = wait;

  // Result panel.
  Panel* result = kit::PanelFill(c.root, "ResultPanel", kit::kPaper, false);
  Element* rp = result->element();
  Card(rp, "Card", {0, 0}, {1200, 960});
  w.Text(rp, "Title", "成績", "Result", 96, {0, 390}, {600, 120});
  ResultLabels(c, rp, b, 0, 260, 1000);
  gc->WinTxt = kit::Text(rp, "WinTxt", "", 64, {0, -150}, {900, 100}, kit::kVermilion);  // two players only
  Button* share = w.MakeButton(rp, "ShareBtn", "分享成績", "Share", {0, -250}, {420, 110}, [gc] { gc->OnShare(); },
                               kit::kJade);
  share->element()->SetShown(false);
  gc->ShareBtn = share->element();
  w.MakeButton(rp, "Tomenu", "回主選單", "Back to menu", {0, -390}, {420, 110}, [gc] { gc->Tomenu(); },
               kit::kVermilion);
  gc->myCanvs[kResultCanvas] = result;

  // Share panel.
  Panel* sharePanel = kit::PanelFill(c.root, "SharePanel", kit::kPaper, false);
  Element* sp = sharePanel->element();
  Card(sp, "Card", {0, 0}, {1200, 960});
  w.Text(sp, "Title", "登上排行榜", "Join the leaderboard", 84, {0, 400}, {900, 110});
  ShareLabels(c, sp, b, 0, 1000);
  w.MakeButton(sp, "Confirm", "確定", "Confirm", {-240, -340}, {380, 116}, [gc] { gc->OnFinishShare(); }, kit::kJade);
  b.nameInput->onEndEdit = [gc](const std::string&) { gc->OnFinishShare(); };
  w.MakeButton(sp, "Cancel", "返回", "Back", {240, -340}, {380, 116}, [gc] { gc->OnCancelShare(); });
  gc->myCanvs[kShareCanvas] = sharePanel;

  MenuOverlay(c);
  LoadingIndicator(c);
}

// ---------------------------------------------------------------- two players

void BuildGameMultiPlayScene(Engine& engine) {
  Common c = BeginScene(engine, "GameMultiPlayCanvas");
  GameController* gc = c.gc;
  Words& w = c.words;
  const Sizes z{120, 100, 74, 3, 10};
  MakeTemplates(engine, c, z, 860, 52);
  constexpr float kBoardX[2] = {-480, 480};
  constexpr const char* kPlayerChs[2] = {"玩家一", "玩家二"};
  constexpr const char* kPlayerEng[2] = {"Player 1", "Player 2"};
  PlayerBoard* boards[2] = {&gc->player1_, &gc->player2_};

  // Play panel: both boards, then the marks that cover a finished board.
  Panel* play = kit::PanelFill(c.root, "PlayPanel", kit::kClear, false);
  Element* p = play->element();
  for (int i = 0; i < 2; ++i) {
    PlayerBoard& b = *boards[i];
    const float x = kBoardX[i];
    b.ansPerLine = 7;
    b.ansSlotSpacing = 8;
    b.GamePoemNameTxt = Poem(p, "GamePoemNameTxt", 300, {x, 440}, {760, 96});
    w.Text(p, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 44, {x - 120, 368}, {280, 76}, kit::kInkSoft);
    b.ProcessTxt = kit::Text(p, "ProcessTxt", "", 52, {x + 120, 368}, {200, 80});
    Card(p, "AnsBack", {x, 88}, {920, 460});
    b.AnsParent = Row(p, "AnsParent", {x, 88}, {900, 440}, LayoutGroup::Direction::Vertical, 56);
    Card(p, "SelectBack", {x, -270}, {920, 170});
    b.SelectParent = Row(p, "SelectParent", {x, -270}, {900, 150}, LayoutGroup::Direction::Horizontal, 12);
    w.Text(p, "Hint", "把字塊拖到空格，或輕觸兩格交換", "Drag a tile into a blank, or tap two slots to swap", 34,
           {x, -440}, {860, 60}, kit::kInkSoft);
  }
  for (int i = 0; i < 2; ++i) {
    Element* done = kit::Box(p, "CompleteObj", {kBoardX[i], 0}, {956, 1080}, kVeil);  // takes the board's input
    done->SetShown(false);
    w.Text(done, "Done", "完成！", "Done!", 140, {0, 60}, {700, 180}, kit::kVermilion);
    w.Text(done, "Waiting", "等待另一位玩家", "Waiting for the other player", 48, {0, -80}, {800, 80}, kit::kInkSoft);
    boards[i]->CompleteObj = done;
  }
  gc->myCanvs[kPlayCanvas] = play;

  gc->couldObj = Cover(c);

  // Waiting panel: the two-player game opens on the introduction instead, so this one
  // only says whose turn it is to get ready.
  Panel* wait = kit::PanelFill(c.root, "WaitPanel", kit::kClear, false);
  w.Text(wait->element(), "Caption", "請兩位玩家準備", "Players, get ready", 72, {0, 0}, {1200, 120});
  gc->myCanvs[kWaitCanvas] = wait;

  // Introduction: each board's poem and its Ready button.
  Panel* intro = kit::PanelFill(c.root, "IntroObj", kit::kPaper, false);
  Element* ip = intro->element();
  for (int i = 0; i < 2; ++i) {
    PlayerBoard& b = *boards[i];
    const float x = kBoardX[i];
    Card(ip, "Card", {x, -20}, {900, 1000});
    w.Text(ip, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 56, {x, 430}, {400, 80}, kit::kInkSoft);
    b.PoemNameTxt = Poem(ip, "PoemNameTxt", 300, {x, 330}, {800, 110});
    b.PoemParent = PreviewArea(ip, {x, -10}, {840, 500}, 80);
    Button* ready = w.MakeButton(ip, "ReadyBtn", "按此準備", "Tap when ready", {x, -390}, {440, 120}, nullptr,
                                 kit::kVermilion);
    ready->AddListener([gc, ready] { gc->OnStart2(ready); });
  }
  gc->IntroObj = ip;

  Element* line = kit::Box(c.root, "MultiPlayLine", {0, 0}, {8, 1080}, kit::kVermilion);
  line->GetComponent<Image>()->hitTarget = false;
  line->SetShown(false);
  gc->MultiPlayLine = line;

  Element* timer = Card(c.root, "TimerObj", {0, 470}, {240, 100}, kit::kInk);
  timer->SetShown(false);
  gc->TimerTxt = kit::Text(timer, "TimerTxt", "00:00", 60, {0, 0}, {220, 90}, kit::kPaper);
  gc->TimerObj = timer;
  MenuButton(c, {0, 360});

  // Result panel: both boards and the winner.
  Panel* result = kit::PanelFill(c.root, "ResultPanel", kit::kPaper, false);
  Element* rp = result->element();
  w.Text(rp, "Title", "成績", "Result", 96, {0, 430}, {600, 120});
  for (int i = 0; i < 2; ++i) {
    Card(rp, "Card", {kBoardX[i], 40}, {900, 660});
    w.Text(rp, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 52, {kBoardX[i], 315}, {400, 80}, kit::kInkSoft);
    ResultLabels(c, rp, *boards[i], kBoardX[i], 220, 840);
  }
  gc->WinTxt = kit::Text(rp, "WinTxt", "", 96, {0, -330}, {1000, 130}, kit::kVermilion);
  Button* share = w.MakeButton(rp, "ShareBtn", "分享成績", "Share", {-480, -450}, {420, 100}, [gc] { gc->OnShare(); },
                               kit::kJade);
  share->element()->SetShown(false);
  gc->ShareBtn = share->element();
  w.MakeButton(rp, "Tomenu", "回主選單", "Back to menu", {0, -450}, {420, 100}, [gc] { gc->Tomenu(); },
               kit::kVermilion);
  gc->myCanvs[kResultCanvas] = result;

  // Share panel: one name form per board, shown in turn.
  Panel* sharePanel = kit::PanelFill(c.root, "SharePanel", kit::kPaper, false);
  Element* sp = sharePanel->element();
  w.Text(sp, "Title", "登上排行榜", "Join the leaderboard", 84, {0, 430}, {900, 110});
  for (int i = 0; i < 2; ++i) {
    Element* form = sp->CreateChild("ShareObj");
    form->stretch = true;
    w.Text(form, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 56, {kBoardX[i], 380}, {400, 80}, kit::kInkSoft);
    ShareLabels(c, form, *boards[i], kBoardX[i], 840);
    boards[i]->ShareObj = form;
  }
  w.MakeButton(sp, "Confirm", "確定", "Confirm", {-240, -380}, {380, 116}, [gc] { gc->OnFinishShare2(); },
               kit::kJade);
  for (PlayerBoard* board : boards) board->nameInput->onEndEdit = [gc](const std::string&) { gc->OnFinishShare2(); };
  w.MakeButton(sp, "Cancel", "返回", "Back", {240, -380}, {380, 116}, [gc] { gc->OnCancelShare(); });
  gc->myCanvs[kShareCanvas] = sharePanel;

  MenuOverlay(c);
  LoadingIndicator(c);
}

}  // namespace pt
