// The game scenes: "Game" for one player and "GameMultiPlay" for two boards side by
// side. Both start as the loading screen looks: the cover shown, every state panel hidden.
#include <algorithm>
#include <array>
#include <vector>

#include "core/controller.h"
#include "game/button_row.h"
#include "game/game_controller.h"
#include "game/items.h"
#include "game/poem_card.h"
#include "opening/language.h"
#include "platform/engine.h"
#include "text/utf.h"
#include "scenes/poem_card_view.h"
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {

constexpr Color kCard{0.992f, 0.976f, 0.933f, 1};       // loose tiles
constexpr Color kFixedCard{0.851f, 0.788f, 0.655f, 1};  // punctuation and given tiles
constexpr Color kSlotBed{0.871f, 0.812f, 0.690f, 1};
// Over a finished board: opaque, so that the board left below does not show through.
constexpr Color kVeil{0.953f, 0.918f, 0.827f, 1};
constexpr Color kSelectBlue{0.180f, 0.384f, 0.698f, 1};  // the how-to card's blue
constexpr Color kShadow{0.118f, 0.102f, 0.086f, 0.28f};
constexpr Vec2 kTop{0.5f, 1}, kTopLeft{0, 1}, kBottom{0.5f, 0};
constexpr float kThumb = 140;  // a control's height: a thumb's on a phone's canvas
// The one-player bar along the top edge, kit::kEdge from the window's top and side edges: on
// the side from the canvas's centre, upright from its top edge.
using kit::kEdge;
constexpr float kBarY = kDesignHeight / 2.0f - kEdge - kThumb / 2, kUpBarY = -(kEdge + kThumb / 2);

// Lays the preview lines out in their area, in as many columns (up to three) as give
// the largest characters: a long poem spreads over the width instead of shrinking. It
// runs in the layout pass of the lines' holder, after the holder's own turn (Arrange) has
// sized it, so lines made while their panel is hidden have their places in the frame that
// first shows them.
class FitLines : public ComponentOf<FitLines> {
 public:
  Element* lines = nullptr;  // the element whose children are the lines, stretched over the holder
  float maxLine = 96;
  float spacing = 12;
  float columnGap = 48;
  void Layout() override {
    Element* e = lines;
    if (!e) return;
    const size_t n = e->childCount();
    if (n == 0) return;
    size_t chars = 1;
    for (auto& ch : e->children())
      if (auto* l = ch->GetComponent<Label>()) chars = std::max(chars, ToU16(l->text).size());
    size_t best = 1;
    float bestGlyph = 0, bestRow = 0;
    const Vec2 box = e->EffectiveSize();
    for (size_t cols = 1; cols <= 3 && cols <= n; ++cols) {
      const size_t rows = (n + cols - 1) / cols;
      const float row = std::min(maxLine, (box.y - spacing * static_cast<float>(rows - 1)) / static_cast<float>(rows));
      const float width = (box.x - columnGap * static_cast<float>(cols - 1)) / static_cast<float>(cols);
      const float glyph = std::min(row * 0.8f, width / static_cast<float>(chars));
      if (glyph > bestGlyph * 1.1f) best = cols, bestGlyph = glyph, bestRow = row;  // a column more only for a clear gain
    }
    const size_t rows = (n + best - 1) / best;
    const float width = (box.x - columnGap * static_cast<float>(best - 1)) / static_cast<float>(best);
    const float top = (bestRow * static_cast<float>(rows) + spacing * static_cast<float>(rows - 1)) / 2;
    for (size_t i = 0; i < n; ++i) {
      Element* ch = e->child(i);
      const size_t col = i / rows, r = i % rows;
      ch->size = {width, bestRow};
      ch->anchoredPosition = {(static_cast<float>(col) - static_cast<float>(best - 1) / 2) * (width + columnGap),
                              top - bestRow / 2 - static_cast<float>(r) * (bestRow + spacing)};
    }
  }
};

// Shows its element for a moment, fading out, then hides it; the game shows it again.
class FadeAway : public ComponentOf<FadeAway> {
 public:
  float seconds = 0.7f;
  void Update() override {
    auto* p = element()->GetComponent<Panel>();
    if (!p) return;
    p->alpha -= engine().deltaTime() / seconds;
    if (p->alpha <= 0) {
      p->alpha = 0;
      element()->SetShown(false);
    }
  }
};

// A board's rows on each turn of the canvas: answer slots per line, the spacings, and
// the selection row's wrap. A change spreads the part's answer slots over lines again,
// tiles and all, so a game turned mid-play keeps every tile where it was.
class BoardTurn : public ComponentOf<BoardTurn> {
 public:
  struct Rows {
    int perLine = 8;
    float slotSpacing = 16, lineSpacing = 56;
    int selectPerRow = 0;
    float selectSpacing = 28;
  };
  GameController* gc = nullptr;
  PlayerBoard* board = nullptr;
  Rows landscape, portrait;
  void Layout() override {
    if (!gc || !board || !board->AnsParent || !board->SelectParent) return;
    const Rows& r = engine().portrait() ? portrait : landscape;
    PlayerBoard& b = *board;
    if (auto* g = b.SelectParent->GetComponent<LayoutGroup>()) {
      g->perRow = r.selectPerRow;
      g->spacing = r.selectSpacing;
      g->rowSpacing = 12;
    }
    if (auto* g = b.AnsParent->GetComponent<LayoutGroup>()) g->spacing = r.lineSpacing;
    if (b.ansPerLine == r.perLine && b.ansSlotSpacing == r.slotSpacing) return;
    b.ansPerLine = r.perLine;
    b.ansSlotSpacing = r.slotSpacing;
    gc->SpreadAnswerLines(b);
  }
};

void TurnRows(Element* root, GameController* gc, PlayerBoard& b, BoardTurn::Rows landscape, BoardTurn::Rows portrait) {
  auto* t = root->AddComponent<BoardTurn>();
  t->gc = gc;
  t->board = &b;
  t->landscape = landscape;
  t->portrait = portrait;
}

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

// One slot template: a bed, its frame and, for answer slots, the mark shown under a
// wrong slot.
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
  slot->frame = f;
  if (withMark) {
    Label* mark = kit::Text(s, "WrongMark", "×", z.slot * 0.42f, {0, -z.slot * 0.5f - z.slot * 0.24f},
                            {z.slot * 0.6f, z.slot * 0.48f}, kit::kVermilion);
    mark->element()->SetShown(false);
    slot->wrongMark = mark->element();
  }
  // Lit while a dragged tile over it would land here.
  Element* glow = s->CreateChild("DropGlow");
  glow->size = {z.slot + 24, z.slot + 24};
  auto* g = glow->AddComponent<Image>();
  g->color = kit::kJade;
  g->border = 9;
  g->cornerRadius = 16;
  g->hitTarget = false;
  glow->SetShown(false);
  slot->dropGlow = glow;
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
  kit::AddPressLook(t)->darken = 0.86f;
  // Lifted with the tile while it is dragged, so that the tile stands off the board.
  Element* shadow = kit::Box(t, "Shadow", item->shadowOffset, {z.slot, z.slot}, kShadow);
  shadow->GetComponent<Image>()->cornerRadius = 14;
  shadow->GetComponent<Image>()->hitTarget = false;
  shadow->SetShown(false);
  item->shadow = shadow;
  item->dragSize = {z.slot, z.slot};
  Element* edge = t->CreateChild("Edge");
  edge->stretch = true;
  auto* e = edge->AddComponent<Image>();
  e->color = kit::kInkSoft;
  e->border = 2;
  e->cornerRadius = 12;
  e->hitTarget = false;
  Label* text = Poem(t, "Text", z.glyph, {0, 0}, {z.tile - 8, z.tile - 8});
  text->element()->stretch = true;  // grows with the tile while it is dragged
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
  Element* e = kit::Placed(parent, name, pos, box);
  auto* g = e->AddComponent<LayoutGroup>();
  g->direction = d;
  g->spacing = spacing;
  return e;
}

// The preview's lines in a holder at pos that the turns of the canvas move: the set-up
// mirrors the lines' vertical offset in the holder once they exist, so they start at the
// mirror image of where they are shown.
Element* PreviewArea(Element* parent, Vec2 pos, Vec2 box, float maxLine, float shownOffset, Vec2 portraitPos,
                     Vec2 portraitBox) {
  Element* holder = parent->CreateChild("Preview");
  holder->anchoredPosition = pos;
  holder->size = box;
  kit::Portrait(holder, portraitPos, portraitBox);
  Element* e = holder->CreateChild("PoemParent");
  e->stretch = true;
  e->anchoredPosition = {0, -shownOffset};
  auto* fit = holder->AddComponent<FitLines>();
  fit->lines = e;
  fit->maxLine = maxLine;
  return e;
}

InputField* NameInput(Element* parent, kit::Words& w, Vec2 pos, Vec2 box) {
  Element* e = kit::Box(parent, "nameInput", pos, box, kCard);
  e->GetComponent<Image>()->cornerRadius = 14;
  auto* field = e->AddComponent<InputField>();
  field->characterLimit = 16;  // the service keeps at most 16
  field->textLabel = kit::Text(e, "Text", "", 52, {0, 0}, {box.x - 40, box.y - 16});
  field->textLabel->richText = false;
  field->placeholder = w.Text(e, "Placeholder", "輸入名字", "Your name", 44, {0, 0}, {box.x - 40, box.y - 16},
                              kit::kInkSoft);
  return field;
}

struct Common {
  Element* root;
  Canvas* canvas;
  GameController* gc;
  kit::Words words;
};

Common BeginScene(Engine& engine, const std::string& name) {
  Common c;
  c.root = kit::CanvasRoot(engine, name);
  c.canvas = c.root->GetComponent<Canvas>();
  c.gc = c.root->AddComponent<GameController>();
  c.words.texts = c.root->AddComponent<Language_TextController>();
  c.root->AddComponent<Language_ImageController>();  // the game screens carry no worded pictures
  c.gc->ansObjnormalClr = kit::kInkSoft;
  c.gc->selectedClr = kSelectBlue;
  c.gc->wrongClr = kit::kVermilion;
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
  Label* title = c.words.Text(e, "Title", "詩句拼圖", "Poem Tiles", 120, {0, 440}, {900, 150});
  kit::FaceByLanguage(title);
  Element* seal = kit::Box(e, "Seal", {520, 440}, {110, 110}, kit::kVermilion);
  kit::Portrait(seal, {0, 610});
  seal->GetComponent<Image>()->cornerRadius = 12;
  kit::Text(seal, "Mark", "詩", 72, {0, 0}, {100, 100}, kit::kPaper, FontFace::Poem);
  return cover;
}

void MenuOverlay(Common& c) {
  GameController* gc = c.gc;
  Element* menu = c.root->CreateChild("menuObj");
  menu->stretch = true;
  // Opaque paper: the clock stands still while the menu is open, so the boards are hidden
  // rather than open to study. It also takes the input meant for the board below.
  menu->AddComponent<Image>()->color = kit::kPaper;
  menu->SetShown(false);
  auto* fill = menu->AddComponent<kit::FillLength>();
  Element* card = Card(menu, "Card", {0, 0}, {760, 780}, kit::kPaper);
  c.words.Text(card, "Title", "暫停", "Paused", 80, {0, 290}, {600, 110});
  // The switch says its state in words: "off" on the bare switch, "on" on the jade
  // checkmark that covers it.
  c.words.Text(card, "MusicLabel", "音樂", "Music", 60, {-130, 130}, {260, 100});
  Element* tog = kit::Box(card, "musicTog", {130, 130}, {240, kThumb}, kit::kPaperDeep);
  tog->GetComponent<Image>()->cornerRadius = kThumb / 2;
  auto* toggle = tog->AddComponent<Toggle>();
  kit::AddPressLook(tog);
  c.words.Text(tog, "Off", "關", "Off", 52, {0, 0}, {200, 90}, kit::kInkSoft);
  Element* check = kit::Box(tog, "Checkmark", {0, 0}, {240, kThumb}, kit::kJade);
  check->GetComponent<Image>()->cornerRadius = kThumb / 2;
  check->GetComponent<Image>()->hitTarget = false;
  c.words.Text(check, "On", "開", "On", 52, {0, 0}, {200, 90}, kit::kPaper);
  toggle->checkmark = check;
  toggle->onValueChanged.push_back([gc](bool) { gc->OnMusic(); });
  c.words.MakeButton(card, "Continue", "繼續", "Continue", {0, -50}, {440, kThumb}, [gc] { gc->OnMenu(); });
  c.words.MakeButton(card, "Tomenu", "回主選單", "Back to menu", {0, -220}, {440, kThumb}, [gc] { gc->OnLeaveGame(); },
                     kit::kVermilion);
  // The question before a game under way is left, over the card.
  Element* ask = Card(menu, "LeaveAsk", {0, 0}, {760, 780}, kit::kPaper);
  c.words.Text(ask, "LeaveAskTxt", "離開這一局？成績不會保留", "Leave this game? Its result is lost", 52, {0, 200},
               {680, 160});
  c.words.MakeButton(ask, "LeaveBtn", "離開", "Leave", {0, -50}, {440, kThumb}, [gc] { gc->OnLeaveAnswer(true); },
                     kit::kVermilion);
  c.words.MakeButton(ask, "StayBtn", "繼續玩", "Keep playing", {0, -220}, {440, kThumb},
                     [gc] { gc->OnLeaveAnswer(false); });
  ask->SetShown(false);
  fill->Capture();
  gc->leaveAsk = ask;
  gc->menuObj = menu;
  gc->musicTog = toggle;
}

Element* MenuButton(Common& c, Vec2 pos, Vec2 box) {
  GameController* gc = c.gc;
  Button* b = c.words.MakeButton(c.root, "menuBtn", "選單", "Menu", pos, box, [gc] { gc->OnMenu(); });
  b->element()->SetShown(false);
  gc->menuBtn = b->element();
  return gc->menuBtn;
}

// The clock of the game, in a dark card.
Element* Clock(Common& c, Vec2 pos, Vec2 box) {
  Element* timer = Card(c.root, "TimerObj", pos, box, kit::kInk);
  timer->SetShown(false);
  c.gc->TimerTxt = kit::Text(timer, "TimerTxt", "00:00", 60, {0, 0}, {box.x - 20, box.y - 10}, kit::kPaper);
  c.gc->TimerObj = timer;
  return timer;
}

// A board's hint button.
Element* HintButton(Common& c, Element* panel, PlayerBoard& b, Vec2 pos, Vec2 box) {
  GameController* gc = c.gc;
  return c.words.MakeButton(panel, "HintBtn", "提示", "Hint", pos, box, [gc, &b] { gc->OnHint(b); }, kit::kJade)
      ->element();
}

// The seconds a hint adds, shown for a moment as they are added; made after the cards it
// stands over.
Element* HintPenalty(Element* panel, PlayerBoard& b, Vec2 pos) {
  Label* penalty = kit::Text(panel, "HintPenaltyTxt", "", 52, pos, {240, 70}, kit::kVermilion);
  penalty->element()->anchor = {0.5f, 0.5f};
  penalty->element()->AddComponent<Panel>()->takesInput = false;
  penalty->element()->AddComponent<FadeAway>()->seconds = 1.5f;
  penalty->element()->SetShown(false);
  b.HintPenaltyTxt = penalty;
  return penalty->element();
}

// Behind a board's rows: a tap there drops the board's pending selection.
Element* EmptySpace(Common& c, Element* panel, PlayerBoard& b, Vec2 pos, Vec2 box) {
  GameController* gc = c.gc;
  Element* e = kit::Box(panel, "EmptySpace", pos, box, kit::kClear);
  e->AddComponent<Button>()->AddListener([gc, &b] { gc->ClearSelection(b); });
  return e;
}

// A jade ring over a board's answer card, shown for a moment when a line is solved.
Element* SolvedMark(Element* parent, Vec2 pos, Vec2 box) {
  Element* e = kit::Box(parent, "SolvedMark", pos, box, kit::kJade);
  Image* ring = e->GetComponent<Image>();
  ring->border = 10;
  ring->cornerRadius = 24;
  ring->hitTarget = false;
  e->AddComponent<Panel>()->takesInput = false;
  e->AddComponent<FadeAway>();
  Element* badge = kit::Box(e, "Badge", {box.x / 2 - 70, box.y / 2 - 10}, {96, 96}, kit::kJade);
  badge->GetComponent<Image>()->cornerRadius = 48;
  badge->GetComponent<Image>()->hitTarget = false;
  kit::Text(badge, "Tick", "✓", 64, {0, 0}, {80, 80}, kit::kPaper);
  e->SetShown(false);
  return e;
}

// On the cover, so that it comes and goes with it (over a result card that fades out as
// the cover fades in, it does too).
void LoadingIndicator(Common& c) {
  Label* l = c.words.Text(c.gc->couldObj->element(), "loadingObj", "載入中…", "Loading…", 52, {0, -kit::kLandscape.y / 2 + kit::kNoticeBand + 50},
                          {600, 80}, kit::kInkSoft);
  kit::Pin(l->element(), kBottom);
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
  b.ResultHintsTxt = kit::Text(panel, "ResultHintsTxt", "", 44, {x + 120, top - 272}, {420, 66}, kit::kInkSoft);
  // Where the result stands on the leaderboard: its place, sent, kept to send, not in the top 10.
  b.OutcomeTxt = kit::Text(panel, "OutcomeTxt", "", 44, {x, top - 418}, {width, 68}, kit::kJade);
  b.OutcomeTxt->richText = false;  // it may hold the service's words
  b.OutcomeTxt->wrap = true;       // a long message takes two lines before its letters shrink
}

// Share labels and the name form of one board, centred at x.
void ShareLabels(Common& c, Element* panel, PlayerBoard& b, float x, float width) {
  b.SharePoemTitleTxt = Poem(panel, "SharePoemTitleTxt", 300, {x, 300}, {width, 110});
  b.ShareLevelTxt = kit::Text(panel, "ShareLevelTxt", "", 52, {x, 210}, {width, 70}, kit::kInkSoft);
  b.ShareTimeTxt = kit::Text(panel, "ShareTimeTxt", "", 60, {x - 130, 120}, {280, 90});
  b.CorrectTxt_Share = kit::Text(panel, "CorrectTxt_Share", "", 60, {x + 150, 120}, {240, 90});
  b.nameInput = NameInput(panel, c.words, {x, -10}, {std::min(width, 640.0f), kThumb});
  b.ShareWrongTxt = kit::Text(panel, "ShareWrongTxt", "", 44, {x, -125}, {width, 70}, kit::kVermilion);
}

// The result card's ways on, in a row at height y (landscape, portrait): "Play again",
// "Back to menu" in the middle, "Next poem" (hidden by the game when the theme has no
// other poem), step apart. Returns the three, left to right.
std::vector<Element*> ReplayButtons(Common& c, Element* panel, Vec2 y, Vec2 box, Vec2 portraitBox, Vec2 step,
                                    float fontSize) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  Element* again = w.MakeButton(panel, "PlayAgainBtn", "再玩一次", "Play again", {-step.x, y.x}, box,
                                [gc] { gc->OnPlayAgain(); }, kit::kJade, kit::kPaper, fontSize)
                       ->element();
  Element* menu = w.MakeButton(panel, "Tomenu", "回主選單", "Back to menu", {0, y.x}, box, [gc] { gc->Tomenu(); },
                               kit::kVermilion, kit::kPaper, fontSize)
                      ->element();
  gc->NextPoemBtn = w.MakeButton(panel, "NextPoemBtn", "下一首", "Next poem", {step.x, y.x}, box,
                                 [gc] { gc->OnNextPoem(); }, kit::kIndigo, kit::kPaper, fontSize)
                        ->element();
  const float xs[3] = {-step.y, 0, step.y};
  Element* row[3] = {again, menu, gc->NextPoemBtn};
  for (int i = 0; i < 3; ++i) {
    kit::Portrait(row[i], {xs[i], y.y}, portraitBox);
    // The label keeps inside the narrower button.
    if (Element* label = row[i]->Find("Text")) kit::Portrait(label, {0, 0}, {portraitBox.x - 24, 0});
  }
  return {again, menu, gc->NextPoemBtn};
}

// The result card's buttons stay centred whichever of them the game shows.
ButtonRow* CentreShownButtons(Element* panel, std::vector<Element*> buttons, float gap) {
  ButtonRow* row = panel->AddComponent<ButtonRow>();
  row->buttons = std::move(buttons);
  row->gap = gap;
  return row;
}

// ---------------------------------------------------------------- one player

// Upright, the one-player screen stacks what stands side by side on its side: the bar,
// the title, the answer rows above the selection tiles, the poem so far at the bottom.
// The answer rows take seven slots a line there instead of eight.
constexpr BoardTurn::Rows kOneRows{8, 16, 56, 0, 28}, kOneRowsUpright{7, 6, 48, 0, 6};

// The rows on the left, the poem as solved so far on the right; the title and the
// progress along the top.
void OnePlayerPlayPanel(Common& c, PlayerBoard& b) {
  kit::Words& w = c.words;
  constexpr float kPlayX = -280, kPlayW = 1280, kSideX = 660, kSideW = 520;
  constexpr float kUpW = 1060;  // the cards' width upright
  Panel* play = kit::PanelFill(c.root, "PlayPanel", kit::kClear, false);
  Element* p = play->element();
  EmptySpace(c, p, b, {0, 0}, {})->stretch = true;
  b.GamePoemNameTxt = Poem(p, "GamePoemNameTxt", 300, {-260, kBarY}, {880, 100});
  kit::Pin(b.GamePoemNameTxt->element(), kTop);
  kit::Portrait(b.GamePoemNameTxt->element(), {0, kUpBarY - 135}, {1000, 90}, kTop);
  Element* caption = w.Text(p, "ProcessCaption", "進度", "Part", 44, {720, kBarY}, {100, 70}, kit::kInkSoft)->element();
  kit::Pin(caption, kTop);
  kit::Portrait(caption, {-230, kUpBarY}, {}, kTop);
  b.ProcessTxt = kit::Text(p, "ProcessTxt", "", 60, {850, kBarY}, {140, 84});
  kit::Pin(b.ProcessTxt->element(), kTop);
  kit::Portrait(b.ProcessTxt->element(), {-110, kUpBarY}, {}, kTop);
  Element* hint = HintButton(c, p, b, {300, kBarY}, {200, kThumb});
  kit::Pin(hint, kTop);
  kit::Portrait(hint, {150, kUpBarY}, {}, kTop);
  kit::Portrait(Card(p, "AnsBack", {kPlayX, 150}, {kPlayW, 420}), {0, 400}, {kUpW, 560});
  b.AnsParent = Row(p, "AnsParent", {kPlayX, 150}, {kPlayW - 40, 380}, LayoutGroup::Direction::Vertical, 56);
  kit::Portrait(b.AnsParent, {0, 400}, {kUpW - 40, 520});
  b.SolvedMark = SolvedMark(p, {kPlayX, 150}, {kPlayW, 420});
  kit::Portrait(b.SolvedMark, {0, 400}, {kUpW, 560});
  kit::Portrait(w.Text(p, "SelectCaption", "選字", "Tiles", 44, {kPlayX, -110}, {400, 70}, kit::kInkSoft)->element(),
                {0, 70});
  kit::Portrait(Card(p, "SelectBack", {kPlayX, -260}, {kPlayW, 200}), {0, -100}, {kUpW, 200});
  b.SelectParent = Row(p, "SelectParent", {kPlayX, -260}, {kPlayW - 40, 180}, LayoutGroup::Direction::Horizontal, 28);
  kit::Portrait(b.SelectParent, {0, -100}, {kUpW - 40, 180});
  kit::Portrait(w.Text(p, "Hint", "把字塊拖到空格，或輕觸兩格交換", "Drag a tile into a blank, or tap two slots to swap",
                       44, {kPlayX, -450}, {kPlayW - 40, 70}, kit::kInkSoft)
                    ->element(),
                {0, -255}, {kUpW - 60, 70});
  kit::Portrait(Card(p, "SolvedBack", {kSideX, -40}, {kSideW, 860}), {0, -620}, {kUpW, 580});
  kit::Portrait(w.Text(p, "SolvedCaption", "已完成的詩句", "The poem so far", 44, {kSideX, 340}, {kSideW - 40, 64},
                       kit::kInkSoft)
                    ->element(),
                {0, -375}, {kUpW - 40, 64});
  b.SolvedTxt = Poem(p, "SolvedTxt", 60, {kSideX, -80}, {kSideW - 40, 720});
  b.SolvedTxt->vAlign = VAlign::Top;
  kit::Portrait(b.SolvedTxt->element(), {0, -660}, {kUpW - 60, 460});
  Element* penalty = HintPenalty(p, b, {540, kBarY - 70});
  kit::Pin(penalty, kTop);
  kit::Portrait(penalty, {390, kUpBarY - 95}, {}, kTop);
  TurnRows(c.root, c.gc, b, kOneRows, kOneRowsUpright);
  c.gc->myCanvs[kPlayCanvas] = play;
}

// The poem and its preview, and the way into play.
void OnePlayerWaitPanel(Common& c, PlayerBoard& b) {
  GameController* gc = c.gc;
  Panel* wait = kit::PanelFill(c.root, "WaitPanel", kit::kClear, false);
  Element* wp = wait->element();
  kit::Portrait(Card(wp, "Card", {0, -50}, {1360, 820}), {0, 0}, {1040, 1400});
  b.PoemNameTxt = Poem(wp, "PoemNameTxt", 300, {0, 270}, {1200, 120});
  kit::Portrait(b.PoemNameTxt->element(), {0, 560}, {960, 120});
  b.PoemParent = PreviewArea(wp, {0, 0}, {1240, 460}, 96, -40, {0, 40}, {960, 820});
  kit::Portrait(c.words.MakeButton(wp, "StartBtn", "開始", "Start", {0, -370}, {380, kThumb}, [gc] { gc->OnStart(); },
                                   kit::kVermilion)
                    ->element(),
                {0, -580});
  kit::Portrait(c.words.MakeButton(wp, "LevelBackBtn", "返回", "Back", {-470, -370}, {260, kThumb},
                                   [gc] { gc->OnBackToLevel(); })
                    ->element(),
                {-330, -580});
  gc->myCanvs[kWaitCanvas] = wait;
}

void OnePlayerResultPanel(Common& c, PlayerBoard& b) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  Panel* result = kit::PanelFill(c.root, "ResultPanel", kit::kPaper, false);
  Element* rp = result->element();
  // On the side the figures take the left of a wide card and the notes on them (the best,
  // the day's board, the streak) a column on its right, wide enough for their words at a
  // phone's 14 px; upright all stand in one column, the notes under the figures.
  constexpr float kFiguresX = -260, kNotesX = 560, kNotesW = 560;
  constexpr Vec2 kUpShift{-kFiguresX, 170};  // the figures' place upright, from the side's
  auto* fill = rp->AddComponent<kit::FillLength>();
  kit::Portrait(Card(rp, "Card", {0, 0}, {1760, 980}), {0, 0}, {1040, 1580});
  kit::Portrait(w.Text(rp, "Title", "成績", "Result", 96, {kFiguresX, 400}, {600, 120})->element(), {0, 670});
  const size_t first = rp->childCount();
  ResultLabels(c, rp, b, kFiguresX, 270, 1000);
  for (size_t k = first; k < rp->childCount(); ++k) {
    Arrange* up = kit::Arranged(rp->child(k));
    up->portrait.pos = up->landscape.pos + kUpShift;
  }
  // Where the result stands: on the side in one line across the card under the figures and
  // the notes; upright in room for two lines.
  Arrange* outcome = kit::Arranged(b.OutcomeTxt->element());
  outcome->landscape.pos = {0, -140};
  outcome->landscape.size.x = 1640;
  outcome->portrait.pos = {0, 10};
  outcome->portrait.size = {1000, 130};
  gc->WinTxt = kit::Text(rp, "WinTxt", "", 64, {0, -150}, {900, 100}, kit::kVermilion);  // two players only
  b.BestTxt = kit::Text(rp, "BestTxt", "", 44, {kNotesX, 130}, {kNotesW, 68}, kit::kVermilion);
  kit::Portrait(b.BestTxt->element(), {0, -115}, {900, 68});
  // After the daily poem: where the result stands on the day's own board, then the streak of days.
  gc->DailyOutcomeTxt = kit::Text(rp, "DailyOutcomeTxt", "", 44, {kNotesX, 20}, {kNotesW, 68}, kit::kJade);
  kit::Portrait(gc->DailyOutcomeTxt->element(), {0, -180}, {900, 68});
  b.StreakTxt = kit::Text(rp, "StreakTxt", "", 44, {kNotesX, -90}, {kNotesW, 68}, kit::kJade);
  kit::Portrait(b.StreakTxt->element(), {0, -245}, {900, 68});
  Button* share = w.MakeButton(rp, "ShareBtn", "分享成績", "Share", {0, -255}, {420, kThumb}, [gc] { gc->OnShare(); },
                               kit::kJade);
  kit::Portrait(share->element(), {0, -395});
  share->element()->SetShown(false);
  gc->ShareBtn = share->element();
  // In the share button's place: it is never offered while a share is kept or the board is unknown.
  Button* retry = w.MakeButton(rp, "RetryBtn", "重試", "Retry", {0, -255}, {420, kThumb},
                               [gc] { gc->OnRetryShare(); }, kit::kInk);
  kit::Portrait(retry->element(), {0, -395});
  retry->element()->SetShown(false);
  gc->RetryBtn = retry->element();
  std::vector<Element*> row = ReplayButtons(c, rp, {-412, -555}, {360, kThumb}, {310, kThumb}, {400, 340}, 52);
  // After the daily poem only: the result as a short text to paste elsewhere, left of the share button.
  Button* copy = w.MakeButton(rp, "CopyResultBtn", "複製成績", "Copy result", {-420, -255}, {300, kThumb},
                              [gc] { gc->OnCopyResult(); }, kit::kJade);
  kit::Portrait(copy->element(), {0, -710}, {420, 0});
  copy->element()->SetShown(false);
  gc->CopyResultBtn = copy->element();
  // The poem just solved, whole: on the side at the head of the notes' column, level with the
  // poem's title it reads; upright in the share button's row, left of it, which keeps the
  // heading alone in the middle.
  Element* read = w.MakeButton(rp, "ReadPoemBtn", "讀全詩", "Read the poem", {kNotesX, 285}, {360, kThumb},
                               [gc] { gc->OnReadPoem(0); }, kit::kJade, kit::kPaper, 44)
                      ->element();
  kit::Portrait(read, {0, -395}, {360, 0});
  row.insert(row.begin(), {gc->CopyResultBtn, read, gc->ShareBtn, gc->RetryBtn});
  CentreShownButtons(rp, std::move(row), 40)->uprightOnly = {read};
  fill->Capture();
  gc->myCanvs[kResultCanvas] = result;
}

void OnePlayerSharePanel(Common& c, PlayerBoard& b) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  Panel* sharePanel = kit::PanelFill(c.root, "SharePanel", kit::kPaper, false);
  Element* sp = sharePanel->element();
  auto* fill = sp->AddComponent<kit::FillLength>();
  kit::Portrait(Card(sp, "Card", {0, 0}, {1200, 960}), {0, 0}, {1040, 1300});
  kit::Portrait(w.Text(sp, "Title", "登上排行榜", "Join the leaderboard", 84, {0, 400}, {900, 110})->element(),
                {0, 540});
  ShareLabels(c, sp, b, 0, 1000);
  w.MakeButton(sp, "Confirm", "確定", "Confirm", {-240, -340}, {380, kThumb}, [gc] { gc->OnFinishShare(); },
               kit::kJade);
  b.nameInput->onEndEdit = [gc](const std::string&) { gc->OnFinishShare(); };
  w.MakeButton(sp, "Cancel", "返回", "Back", {240, -340}, {380, kThumb}, [gc] { gc->OnCancelShare(); });
  fill->Capture();
  gc->myCanvs[kShareCanvas] = sharePanel;
}

// ---------------------------------------------------------------- two players

constexpr float kBoardX[2] = {-480, 480};
// Each header keeps clear of the middle column that holds the clock and the menu button.
constexpr float kHeaderW = 790;
constexpr float kHeaderX[2] = {-(150 + kHeaderW / 2), 150 + kHeaderW / 2};
// The headers, the clock and the menu button keep their place under the top edge on a 16:9
// canvas; a taller one (4:3, 16:10) gives them a quarter of its extra height as a margin.
constexpr Vec2 kHeaderAnchor{0.5f, 0.75f};
constexpr const char* kPlayerChs[2] = {"玩家一", "玩家二"};
constexpr const char* kPlayerEng[2] = {"Player 1", "Player 2"};
// Upright, player 1's board is the upper one, player 2's the lower, each the canvas's
// width, with the clock and the menu button in a strip between them. Both face the same
// way: the phone lies between two players side by side, and the renderer draws upright.
constexpr float kUpBoardY[2] = {515, -515};
constexpr float kUpBoardH = 880;
// Upright, a board's header row from its middle: the upper board's hint button (a finger's
// 44 CSS pixels high on a phone) keeps kEdge from the top edge, the poem so far under it.
constexpr float kUpHintH = 132;
constexpr float kUpHeaderY = kit::kPortrait.y / 2 - kUpBoardY[0] - kEdge - kUpHintH / 2;
// Six slots a line on the side (the boards are half the width), seven upright; the
// selection tiles in two rows on the side.
constexpr BoardTurn::Rows kTwoRows{6, 6, 12, 4, 8}, kTwoRowsUpright{7, 6, 12, 0, 6};

std::array<PlayerBoard*, 2> Boards(GameController* gc) { return {&gc->player1_, &gc->player2_}; }

// The count from both players' Ready to the race, large on each half: a cover over the
// board (which is built only when the count ends) with the number, then the start word
// that fades by itself over the new board.
void TwoPlayersCount(Common& c, Element* panel) {
  kit::Words& w = c.words;
  const std::array<PlayerBoard*, 2> boards = Boards(c.gc);
  for (int i = 0; i < 2; ++i) {
    Element* count = kit::Box(panel, "CountObj", {kBoardX[i], 0}, {956, 0}, kit::kPaper);  // takes the board's input
    kit::Share(count, {0, 1});
    kit::Portrait(count, {0, kUpBoardY[i]}, {1080, kUpBoardH})->portrait.share = {};
    count->SetShown(false);
    w.Text(count, "CountCaption", "預備", "Get set", 96, {0, 250}, {700, 130}, kit::kInkSoft);
    boards[i]->CountTxt = kit::Text(count, "CountTxt", "3", 440, {0, -90}, {700, 520}, kit::kVermilion);
    boards[i]->CountObj = count;
  }
  for (int i = 0; i < 2; ++i) {
    Label* go = w.Text(panel, "GoTxt", "開始！", "Go!", 260, {kBoardX[i], 50}, {880, 330}, kit::kVermilion);
    kit::Portrait(go->element(), {0, kUpBoardY[i]});
    go->element()->AddComponent<Panel>()->takesInput = false;
    go->element()->AddComponent<FadeAway>()->seconds = 0.8f;
    go->element()->SetShown(false);
    boards[i]->GoTxt = go;
  }
}

// The drag hint of the boards, shown on the introduction before play (the boards need the room).
constexpr const char* kDragHintChs = "把字塊拖到空格，或輕觸兩格交換";
constexpr const char* kDragHintEng = "Drag a tile into a blank,\nor tap two slots to swap";

// Both boards, then the marks that cover a finished board. The clock and the menu
// button stand in a column between the two headers, above the boards.
void TwoPlayersPlayPanel(Common& c) {
  kit::Words& w = c.words;
  const std::array<PlayerBoard*, 2> boards = Boards(c.gc);
  Panel* play = kit::PanelFill(c.root, "PlayPanel", kit::kClear, false);
  Element* p = play->element();
  for (int i = 0; i < 2; ++i) {
    PlayerBoard& b = *boards[i];
    const float x = kBoardX[i];
    const float headX = kHeaderX[i];
    const float up = kUpBoardY[i];
    // Each board's half of the canvas: the left and right halves, upright the upper and lower.
    Element* space = EmptySpace(c, p, b, {0, 0}, {});
    space->anchor = {i == 0 ? 0.25f : 0.75f, 0.5f};
    kit::Share(space, {0.5f, 1});
    Arrange* spaceUp = kit::Arranged(space);
    spaceUp->portrait.anchor = {0.5f, i == 0 ? 0.75f : 0.25f};
    spaceUp->portrait.share = {1, 0.5f};
    b.GamePoemNameTxt = Poem(p, "GamePoemNameTxt", 300, {headX, 485}, {kHeaderW, 80});
    kit::Pin(b.GamePoemNameTxt->element(), kHeaderAnchor);
    kit::Portrait(b.GamePoemNameTxt->element(), {-145, up + kUpHeaderY}, {400, 84});
    Element* who =
        w.Text(p, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 44, {headX - 110, 372}, {240, 64}, kit::kInkSoft)
            ->element();
    kit::Pin(who, kHeaderAnchor);
    kit::Portrait(who, {-430, up + kUpHeaderY}, {180, 64});
    b.ProcessTxt = kit::Text(p, "ProcessTxt", "", 52, {headX + 95, 372}, {180, 70});
    kit::Pin(b.ProcessTxt->element(), kHeaderAnchor);
    kit::Portrait(b.ProcessTxt->element(), {275, up + kUpHeaderY}, {120, 70});
    // At the header's end, kEdge from the window's side (and upright from its top edge).
    Element* hint = HintButton(c, p, b, {headX + kHeaderW / 2 - 110, 372}, {200, kThumb});
    kit::Pin(hint, kHeaderAnchor);
    kit::Portrait(hint, {kit::kPortrait.x / 2 - kEdge - 85, up + kUpHeaderY}, {170, kUpHintH});
    // The player's own time: the shared clock with this player's hint seconds.
    b.BoardTimeTxt = kit::Text(p, "BoardTimeTxt", "00:00", 48, {headX - 330, 372}, {150, 64});
    kit::Pin(b.BoardTimeTxt->element(), kHeaderAnchor);
    kit::Portrait(b.BoardTimeTxt->element(), {145, up + kUpHeaderY}, {130, 64});
    // Clear of the menu button between the headers.
    b.SolvedTxt = Poem(p, "SolvedTxt", 44, {x, 265}, {740, 80}, kit::kInkSoft);
    kit::Portrait(b.SolvedTxt->element(), {0, up + kUpHeaderY - kUpHintH / 2 - 40}, {1000, 80});
    b.solvedTxtLines = 2;
    b.solvedTxtPaired = true;
    // On the side the selection's second row keeps kEdge from the bottom edge of a 16:9 canvas.
    kit::Portrait(Card(p, "AnsBack", {x, 0}, {920, 452}), {0, up - 16}, {1060, 452});
    b.AnsParent = Row(p, "AnsParent", {x, 0}, {900, 432}, LayoutGroup::Direction::Vertical, 12);
    kit::Portrait(b.AnsParent, {0, up - 16}, {1020, 432});
    b.SolvedMark = SolvedMark(p, {x, 0}, {920, 452});
    kit::Portrait(b.SolvedMark, {0, up - 16}, {1060, 452});
    kit::Portrait(Card(p, "SelectBack", {x, -374}, {920, 300}), {0, up - 330}, {1060, 156});
    b.SelectParent = Row(p, "SelectParent", {x, -374}, {900, 284}, LayoutGroup::Direction::Horizontal, 8);
    kit::Portrait(b.SelectParent, {0, up - 330}, {1020, 140});
    Element* penalty = HintPenalty(p, b, {x + 340, 185});
    kit::Portrait(penalty, {300, up + 255});
    TurnRows(c.root, c.gc, b, kTwoRows, kTwoRowsUpright);
  }
  for (int i = 0; i < 2; ++i) {
    Element* done = kit::Box(p, "CompleteObj", {kBoardX[i], 0}, {956, 0}, kVeil);  // takes the board's input
    kit::Share(done, {0, 1});
    Arrange* doneUp = kit::Portrait(done, {0, kUpBoardY[i]}, {1080, kUpBoardH});
    doneUp->portrait.share = {};
    done->SetShown(false);
    kit::Portrait(w.Text(done, "Done", "完成！", "Done!", 110, {0, 380}, {700, 140}, kit::kVermilion)->element(),
                  {0, 320});
    // Above where the selection row lay: the cover leaves nothing of the tiles' place showing.
    boards[i]->FinishedPoemTxt = Poem(done, "FinishedPoemTxt", 56, {0, 80}, {840, 440});
    kit::Portrait(boards[i]->FinishedPoemTxt->element(), {0, 60}, {960, 400});
    kit::Portrait(w.Text(done, "Waiting", "等待另一位玩家", "Waiting for the other player", 48, {0, -185}, {800, 80},
                         kit::kInkSoft)
                      ->element(),
                  {0, -200});
    boards[i]->CompleteObj = done;
  }
  TwoPlayersCount(c, p);
  c.gc->myCanvs[kPlayCanvas] = play;
}

// The two-player game opens on the introduction instead, so this one only says whose
// turn it is to get ready.
void TwoPlayersWaitPanel(Common& c) {
  Panel* wait = kit::PanelFill(c.root, "WaitPanel", kit::kClear, false);
  c.words.Text(wait->element(), "Caption", "請兩位玩家準備", "Players, get ready", 72, {0, 0}, {1000, 120});
  c.gc->myCanvs[kWaitCanvas] = wait;
}

// Each board's poem, how to play and its Ready button.
void TwoPlayersIntroPanel(Common& c) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  const std::array<PlayerBoard*, 2> boards = Boards(gc);
  Panel* intro = kit::PanelFill(c.root, "IntroObj", kit::kPaper, false);
  Element* ip = intro->element();
  // On the side the cards leave the Back button room between them at the top, and keep
  // kEdge from the side edges; upright they stand one above the other with it between.
  constexpr float kCardW = 810, kInnerW = 760;
  for (int i = 0; i < 2; ++i) {
    PlayerBoard& b = *boards[i];
    const float x = (i == 0 ? -1 : 1) * (kDesignWidth / 2.0f - kEdge - kCardW / 2);
    const float up = kUpBoardY[i] + (i == 0 ? 10 : -10);  // clear of the Back button between
    kit::Portrait(Card(ip, "Card", {x, -20}, {kCardW, 1000}), {0, up}, {1040, 860});
    kit::Portrait(
        w.Text(ip, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 56, {x, 430}, {400, 80}, kit::kInkSoft)->element(),
        {0, up + 370});
    b.PoemNameTxt = Poem(ip, "PoemNameTxt", 300, {x, 340}, {kInnerW, 110});
    kit::Portrait(b.PoemNameTxt->element(), {0, up + 280}, {960, 100});
    b.PoemParent = PreviewArea(ip, {x, 25}, {kInnerW, 400}, 80, -10, {0, up + 5}, {960, 280});
    kit::Portrait(w.Text(ip, "DragHint", kDragHintChs, kDragHintEng, 44, {x, -250}, {kInnerW, 140}, kit::kInkSoft)->element(),
                  {0, up - 193}, {960, 130});
    Button* ready = w.MakeButton(ip, "ReadyBtn", "按此準備", "Tap when ready", {x, -400}, {440, kThumb}, nullptr,
                                 kit::kVermilion);
    kit::Portrait(ready->element(), {0, up - 330});  // the lower one clear of the bottom edge
    ready->AddListener([gc, ready] { gc->OnStart2(ready); });
    gc->readyBtns.push_back(ready);
  }
  Element* back =
      w.MakeButton(ip, "LevelBackBtn", "返回", "Back", {0, kBarY}, {220, kThumb}, [gc] { gc->OnBackToLevel(); })
          ->element();
  kit::Pin(back, kTop);
  kit::Portrait(back, {0, 0});
  gc->IntroObj = ip;
  gc->introBackBtn = back;
}

// The line between the boards; it stops below the clock and the menu button. Upright it
// runs across, behind them.
void TwoPlayersDivider(Common& c) {
  constexpr float kBelowTop = 260;  // from the canvas's top edge
  Element* line = kit::Box(c.root, "MultiPlayLine", {0, 0}, {8, 0}, kit::kVermilion);
  line->anchor = line->pivot = kBottom;
  kit::Share(line, {0, 1}, {0, kBelowTop});
  Arrange* up = kit::Arranged(line);
  up->portrait = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 8}, {1, 0}, {}};
  line->GetComponent<Image>()->hitTarget = false;
  line->SetShown(false);
  c.gc->MultiPlayLine = line;
}

// Both boards and the winner.
void TwoPlayersResultPanel(Common& c) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  const std::array<PlayerBoard*, 2> boards = Boards(gc);
  Panel* result = kit::PanelFill(c.root, "ResultPanel", kit::kPaper, false);
  Element* rp = result->element();
  auto* fill = rp->AddComponent<kit::FillLength>();
  kit::Portrait(w.Text(rp, "Title", "成績", "Result", 96, {0, 462}, {600, 110})->element(), {0, 870});
  constexpr float kUpCardY[2] = {480, -140};
  constexpr float kUpCardW = 1040;
  // On the side the cards, the winner and the row of buttons keep a margin from the bottom edge.
  constexpr float kCardY = 85;
  constexpr float kLabelsTop = kCardY + 173;
  // The card's rows set closer than the one player's, so that where the result stands has
  // two lines at the foot of the card: each label's height below the title and its box.
  constexpr struct {
    const char* name;
    float below, height;
  } kRows[] = {{"ResultPoemTitleTxt", 0, 110}, {"ResultLevelTxt", 86, 80},  {"TimeCaption", 178, 90},
               {"ResultTimeTxt", 178, 110},    {"ResultHintsTxt", 236, 66}, {"CorrectCaption", 288, 90},
               {"CorrectTxt", 288, 110},       {"OutcomeTxt", 406, 130}};
  constexpr float kFiguresMidY = kLabelsTop - (178 + 288) / 2.0f;  // between the time and the correct rate
  for (int i = 0; i < 2; ++i) {
    const float x = kBoardX[i];
    const size_t first = rp->childCount();
    Card(rp, "Card", {x, kCardY}, {900, 600});
    w.Text(rp, "PlayerCaption", kPlayerChs[i], kPlayerEng[i], 52, {x, kCardY + 248}, {400, 70}, kit::kInkSoft);
    ResultLabels(c, rp, *boards[i], x, kLabelsTop, 840);
    for (size_t k = first; k < rp->childCount(); ++k)
      for (const auto& row : kRows)
        if (rp->child(k)->name() == row.name) {
          rp->child(k)->anchoredPosition.y = kLabelsTop - row.below;
          rp->child(k)->size.y = row.height;
        }
    // The figures stand left of the middle and each board's poem (one poem each may be two
    // poems) right of them, clear of the caption and the title above.
    for (size_t k = first; k < rp->childCount(); ++k)
      for (const char* figure : {"TimeCaption", "ResultTimeTxt", "CorrectCaption", "CorrectTxt", "ResultHintsTxt"})
        if (rp->child(k)->name() == figure) rp->child(k)->anchoredPosition.x -= 140;
    w.MakeButton(rp, i == 0 ? "ReadPoemBtn1" : "ReadPoemBtn2", "讀全詩", "Read the poem", {x + 270, kFiguresMidY},
                 {340, kThumb}, [gc, i] { gc->OnReadPoem(i); }, kit::kJade, kit::kPaper, 44);
    // Upright, the cards stand one above the other in the middle, wider, every label with its card.
    for (size_t k = first; k < rp->childCount(); ++k) {
      Arrange* up = kit::Arranged(rp->child(k));
      up->portrait.pos = up->landscape.pos + Vec2{-x, kUpCardY[i] - kCardY};
      if (rp->child(k)->name() == "Card") up->portrait.size.x = kUpCardW;
    }
  }
  // The winner's card is ringed and badged on its outer corner.
  for (int i = 0; i < 2; ++i) {
    Element* mark = kit::Box(rp, "WinnerMark", {kBoardX[i], kCardY}, {900, 600}, kit::kVermilion);
    kit::Portrait(mark, {0, kUpCardY[i]}, {kUpCardW, 0});
    Image* ring = mark->GetComponent<Image>();
    ring->border = 10;
    ring->cornerRadius = 24;
    ring->hitTarget = false;
    Element* badge = kit::Box(mark, "Badge", {i == 0 ? -330.0f : 330.0f, 300}, {220, 90}, kit::kVermilion);
    badge->GetComponent<Image>()->cornerRadius = 45;
    badge->GetComponent<Image>()->hitTarget = false;
    w.Text(badge, "WinnerTxt", "勝出", "Winner", 56, {0, 0}, {200, 80}, kit::kPaper);
    mark->SetShown(false);
    boards[i]->WinnerMark = mark;
  }
  // The winner and what decided it, between the cards and the buttons.
  gc->WinTxt = kit::Text(rp, "WinTxt", "", 80, {0, -268}, {1000, 96}, kit::kVermilion);
  kit::Portrait(gc->WinTxt->element(), {0, -510});
  gc->WinReasonTxt = kit::Text(rp, "WinReasonTxt", "", 44, {0, -342}, {1400, 66}, kit::kInkSoft);
  kit::Portrait(gc->WinReasonTxt->element(), {0, -585}, {1040, 70});
  // One row: share, the three ways on, retry; upright the three ways on above share and retry.
  Button* share = w.MakeButton(rp, "ShareBtn", "分享成績", "Share", {-720, -442}, {330, kThumb},
                               [gc] { gc->OnShare(); }, kit::kJade);
  kit::Portrait(share->element(), {-260, -860}, {400, 0});
  share->element()->SetShown(false);
  gc->ShareBtn = share->element();
  Button* retry = w.MakeButton(rp, "RetryBtn", "重試", "Retry", {720, -442}, {330, kThumb},
                               [gc] { gc->OnRetryShare(); }, kit::kInk);
  kit::Portrait(retry->element(), {260, -860}, {400, 0});
  retry->element()->SetShown(false);
  gc->RetryBtn = retry->element();
  std::vector<Element*> row = ReplayButtons(c, rp, {-442, -700}, {330, kThumb}, {320, kThumb}, {360, 340}, 46);
  row.insert(row.begin(), gc->ShareBtn);
  row.push_back(gc->RetryBtn);
  CentreShownButtons(rp, std::move(row), 30);
  fill->Capture();
  gc->myCanvs[kResultCanvas] = result;
}

// On the side the share panel's heading and its two buttons stand with the name form shown,
// on that player's half; upright the forms stand in the middle, and so do they. Runs after
// the panel's FillLength, which puts them back in the middle at every layout.
class WithShownForm : public ComponentOf<WithShownForm> {
 public:
  const kit::FillLength* fill = nullptr;
  std::array<Element*, 2> forms{};
  std::vector<Element*> followers;
  void Layout() override {
    if (!fill || engine().portrait()) return;
    for (int i = 0; i < 2; ++i)
      if (forms[static_cast<size_t>(i)] && forms[static_cast<size_t>(i)]->shown())
        for (Element* e : followers) e->anchoredPosition.x += kBoardX[i] * fill->Stretch().x;
  }
  void RemapReferences(const CloneMap& m) override {
    for (Element*& e : forms) m.Remap(e);
    for (Element*& e : followers) m.Remap(e);
  }
};

// One name form per board, shown in turn.
void TwoPlayersSharePanel(Common& c) {
  GameController* gc = c.gc;
  kit::Words& w = c.words;
  const std::array<PlayerBoard*, 2> boards = Boards(gc);
  Panel* sharePanel = kit::PanelFill(c.root, "SharePanel", kit::kPaper, false);
  Element* sp = sharePanel->element();
  auto* fill = sp->AddComponent<kit::FillLength>();
  Element* title = w.Text(sp, "Title", "登上排行榜", "Join the leaderboard", 84, {0, 470}, {900, 110})->element();
  for (int i = 0; i < 2; ++i) {
    Element* form = sp->CreateChild("ShareObj");
    form->stretch = true;
    // Whose name this is, and which of the game's shares ("玩家一 1/2"); the controller words it.
    boards[i]->SharePlayerTxt = kit::Text(form, "SharePlayerTxt", kPlayerChs[i], 56, {kBoardX[i], 380}, {600, 80},
                                          kit::kInkSoft);
    ShareLabels(c, form, *boards[i], kBoardX[i], 840);
    // Upright, the form shown stands in the middle.
    Arrange* up = kit::Arranged(form);
    up->portrait.pos = {-kBoardX[i], 0};
    boards[i]->ShareObj = form;
  }
  Element* confirm = w.MakeButton(sp, "Confirm", "確定", "Confirm", {-195, -380}, {350, kThumb},
                                  [gc] { gc->OnFinishShare2(); }, kit::kJade)
                         ->element();
  for (PlayerBoard* board : boards) board->nameInput->onEndEdit = [gc](const std::string&) { gc->OnFinishShare2(); };
  Element* cancel =
      w.MakeButton(sp, "Cancel", "返回", "Back", {195, -380}, {350, kThumb}, [gc] { gc->OnCancelShare(); })->element();
  kit::Portrait(confirm, {-240, -380}, {380, 0});
  kit::Portrait(cancel, {240, -380}, {380, 0});
  fill->Capture();
  auto* with = sp->AddComponent<WithShownForm>();
  with->fill = fill;
  with->forms = {boards[0]->ShareObj, boards[1]->ShareObj};
  with->followers = {title, confirm, cancel};
  gc->myCanvs[kShareCanvas] = sharePanel;
}

}  // namespace

void BuildGameScene(Engine& engine) {
  Common c = BeginScene(engine, "GameCanvas");
  PlayerBoard& b = c.gc->player1_;
  const Sizes z{140, 132, 92, 4, 10};
  MakeTemplates(engine, c, z, 1200, 64);
  b.ansPerLine = kOneRows.perLine;
  b.ansSlotSpacing = kOneRows.slotSpacing;
  OnePlayerPlayPanel(c, b);
  kit::Pin(MenuButton(c, {-kDesignWidth / 2.0f + kEdge + 100, kBarY}, {200, kThumb}), kTopLeft);
  Element* clock = Clock(c, {540, kBarY}, {240, 90});
  kit::Pin(clock, kTop);
  kit::Portrait(clock, {kit::kPortrait.x / 2 - kEdge - 120, kUpBarY}, {}, kTop);
  c.gc->couldObj = Cover(c);
  OnePlayerWaitPanel(c, b);
  OnePlayerResultPanel(c, b);
  OnePlayerSharePanel(c, b);
  MenuOverlay(c);
  LoadingIndicator(c);
  c.gc->poemCard = BuildPoemCard(c.root, c.words);
}

void BuildGameMultiPlayScene(Engine& engine) {
  Common c = BeginScene(engine, "GameMultiPlayCanvas");
  const Sizes z{136, 132, 88, 3, 10};
  MakeTemplates(engine, c, z, 860, 52);
  for (PlayerBoard* b : Boards(c.gc)) {
    b->ansPerLine = kTwoRows.perLine;
    b->ansSlotSpacing = kTwoRows.slotSpacing;
  }
  TwoPlayersPlayPanel(c);
  c.gc->couldObj = Cover(c);
  TwoPlayersWaitPanel(c);
  TwoPlayersIntroPanel(c);
  TwoPlayersDivider(c);
  Element* clock = Clock(c, {0, 475}, {220, 84});
  kit::Pin(clock, kHeaderAnchor);
  kit::Portrait(clock, {-150, 0});
  Element* menu = MenuButton(c, {0, 355}, {200, kThumb});
  kit::Pin(menu, kHeaderAnchor);
  kit::Portrait(menu, {150, 0});
  TwoPlayersResultPanel(c);
  TwoPlayersSharePanel(c);
  MenuOverlay(c);
  LoadingIndicator(c);
  c.gc->poemCard = BuildPoemCard(c.root, c.words);
}

}  // namespace pt
