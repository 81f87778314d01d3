#include "game/game_controller.h"

#include <algorithm>

#include "core/audio_controller.h"
#include "core/controller.h"
#include "game/items.h"
#include "game/poem_text.h"
#include "online/leaderboard.h"
#include "online/name_filter.h"
#include "opening/language.h"
#include "platform/engine.h"
#include "platform/fade.h"
#include "platform/state_report.h"
#include "platform/utf.h"

namespace pt {

GameController* GameController::instate = nullptr;

// ---------------------------------------------------------------- texts

std::string ClockText(float seconds) {
  const int t = static_cast<int>(seconds);
  const int m = t / 60;
  const int s = t % 60;
  return std::string(t < 600 ? "0" : "") + std::to_string(m) + ":" + (s <= 9 ? "0" : "") + std::to_string(s);
}

std::string ResultTimeText(int secs) {
  const int m = secs / 60;
  const int s = secs % 60;
  return std::string(secs < 600 ? "0" : "") + std::to_string(m) + " : " + (s <= 9 ? "0" : "") + std::to_string(s);
}

int SelectionSlots(int level) { return level == kLevelNormal ? 5 : level < kLevelNormal ? 3 : 7; }

int CorrectPercent(int totalPoemPart, int wrong) {
  if (totalPoemPart <= 0) return 100;  // nothing to get wrong
  const float ratio = static_cast<float>(totalPoemPart - wrong) / static_cast<float>(totalPoemPart);
  return static_cast<int>(ratio * 100.0f);
}

namespace {

void SetText(Label* l, const std::string& text) {
  if (l) l->text = text;
}

bool Contains(const std::vector<ItemSlotController*>& list, const ItemSlotController* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool InPlay(GameState s) { return s == GameState::Ready || s == GameState::Start || s == GameState::End; }

std::vector<int> ParsePattern(const std::string& pattern) {
  std::vector<int> out;
  for (const std::string& piece : Split(pattern, ",")) out.push_back(std::stoi(piece));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

GameController::GameController()
    : LevelEasy{"3,2,1", "2,1,3", "1,3,2", "2,3,1"},
      LevelNomal{"4,5,3,2,1", "5,2,4,1,3", "3,2,1,4,5", "2,3,1,5,4"},
      LevelHard{"6,7,4,5,3,2,1", "7,5,2,4,6,1,3", "3,2,7,1,4,6,5", "2,3,6,1,5,7,4"},
      levelName{"簡單", "一般", "困難"},
      playerName{"玩家一", "玩家二"},
      levelName_eng{"Simple", "Normal", "Hard"},
      playerName_eng{"Player 1", "Player 2"},
      punctuationList(PunctuationList()) {}

GameController::~GameController() {
  if (instate == this) instate = nullptr;
}

void GameController::Awake() {
  instate = this;
  RegisterCall("GoTomenu", [this] { GoTomenu(); });
}

void GameController::Start() {
  if (Controller* c = Controller::instate) {
    const int lng = static_cast<int>(c->lng);
    if (Language_TextController::instate) Language_TextController::instate->ChangeLanguege(lng);
    if (Language_ImageController::instate) Language_ImageController::instate->ChangeLanguege(lng);
    player1_.PoemNo = c->player1_PoemNo;
    nowPlayer = c->player;
    nowLevel = c->level;
    nowTheme = c->theme;
  }
  player1_.CheckList.clear();
  player1_.SelectList.clear();
  player2_.CheckList.clear();
  player2_.SelectList.clear();
  player1_.RanChar.clear();
  player2_.RanChar.clear();
  if (Controller::instate && !Controller::instate->isMusic && AudioController::instate)
    AudioController::instate->StopMusic();
  LoadPoem();
}

namespace {
const char* StateName(GameState s) {
  switch (s) {
    case GameState::Wait: return "Wait";
    case GameState::Ready: return "Ready";
    case GameState::Start: return "Start";
    case GameState::End: return "End";
    case GameState::Result: return "Result";
    case GameState::Share: return "Share";
    case GameState::Loading: return "Loading";
    case GameState::Intro: return "Intro";
  }
  return "?";
}

std::string LabelText(const Label* l) { return l ? l->text : std::string(); }
}  // namespace

void GameController::ReportState(StateReport& report) const {
  StateSection& s = report.Section("GameController");
  s.Add("nowState", StateName(nowState))
      .Add("nowPlayer", nowPlayer)
      .Add("nowLevel", nowLevel)
      .Add("nowTheme", nowTheme)
      .Add("gameTime", gameTime)
      .Add("isMenu", isMenu)
      .Add("isLoading", isLoading);
  const PlayerBoard* boards[2] = {&player1_, &player2_};
  for (int i = 0; i < (nowPlayer >= 2 ? 2 : 1); ++i) {
    const PlayerBoard& b = *boards[i];
    const std::string p = "player" + std::to_string(i + 1) + "_";
    s.Add(p + "PoemNo", b.PoemNo)
        .Add(p + "poemName", b.poemName.value_or(""))
        .Add(p + "nowPoemPart", b.nowPoemPart)
        .Add(p + "totalPoemPart", b.totalPoemPart)
        .Add(p + "myAns", ToU8(b.myAns))
        .Add(p + "isComplete", b.isComplete)
        .Add(p + "Wrong", b.Wrong)
        .Add(p + "gameTime", b.gameTime)
        .Add(p + "CorrectTxt", LabelText(b.CorrectTxt));
  }
}

void GameController::Update() {
  Logic();
  UIController();
}

bool GameController::IsEnglish() const { return Controller::instate && Controller::instate->lng == Lng::Eng; }

void GameController::PlaySound(int i) {
  if (AudioController::instate) AudioController::instate->PlaySound(i);
}

void GameController::StopSound() {
  if (AudioController::instate) AudioController::instate->StopSound();
}

// ---------------------------------------------------------------- per-frame pass

void GameController::Logic() {
  if (nowState != GameState::Start) return;
  if (!isMenu) gameTime += static_cast<float>(engine().realDeltaTime());  // the wall clock, not the animation step
  const bool over = nowPlayer < 2 ? player1_.nowPoemPart >= player1_.totalPoemPart
                                  : player1_.isComplete && player2_.isComplete;
  if (over) OnEnd();
}

namespace {
std::string Progress(const PlayerBoard& b) {
  const int n = b.nowPoemPart < b.totalPoemPart ? b.nowPoemPart + 1 : b.totalPoemPart;
  return std::to_string(n) + "/" + std::to_string(b.totalPoemPart);
}
}  // namespace

void GameController::UIController() {
  if (menuObj) menuObj->SetShown(isMenu);
  if (loadingObj) loadingObj->SetShown(isLoading);
  SetText(player1_.ProcessTxt, Progress(player1_));
  // The clock shows on either screen: the result reports a time and the leaderboard ranks by it.
  if (TimerObj) TimerObj->SetShown(InPlay(nowState));
  if (TimerTxt) TimerTxt->text = ClockText(gameTime);
  if (nowPlayer >= 2) {
    SetText(player2_.ProcessTxt, Progress(player2_));
    if (player1_.ShareObj) player1_.ShareObj->SetShown(nowSharePlayer == 0);
    if (player2_.ShareObj) player2_.ShareObj->SetShown(nowSharePlayer == 1);
    if (player1_.CompleteObj) player1_.CompleteObj->SetShown(player1_.isComplete);
    if (player2_.CompleteObj) player2_.CompleteObj->SetShown(player2_.isComplete);
  }
  if (MultiPlayLine) MultiPlayLine->SetShown(nowState == GameState::Wait || InPlay(nowState) || nowState == GameState::Intro);
  if (menuBtn) menuBtn->SetShown(InPlay(nowState));
  if (nowState != oldState) {
    oldState = nowState;
    ChangeCanvas();
  }
  if (musicTog && Controller::instate) musicTog->SetIsOn(Controller::instate->isMusic);
}

void GameController::FadeIn(Panel* p) {
  if (p) StartFadeIn(*p);
}

void GameController::FadeOut(Panel* p) {
  if (p) StartFadeOut(*p);
}

void GameController::ChangeCanvas() {
  auto canvas = [this](CanvasSlot i) -> Panel* { return i < myCanvs.size() ? myCanvs[i] : nullptr; };
  auto shown = [](Panel* p) { return IsShowing(p); };
  // A panel that fades in whenever its state is entered, and out when left.
  auto stateRow = [&](Panel* p, bool on) {
    if (!p) return;
    if (on)
      FadeIn(p);
    else if (shown(p))
      FadeOut(p);
  };
  stateRow(canvas(kWaitCanvas), nowState == GameState::Wait);
  if (Panel* play = canvas(kPlayCanvas)) {
    if (InPlay(nowState) && !shown(play))
      FadeIn(play);
    else if (!InPlay(nowState) && shown(play))
      FadeOut(play);
  }
  stateRow(canvas(kResultCanvas), nowState == GameState::Result);
  stateRow(canvas(kShareCanvas), nowState == GameState::Share);
  if (nowPlayer >= 2 && IntroObj) stateRow(IntroObj->GetComponent<Panel>(), nowState == GameState::Intro);
  if (couldObj) {
    const bool cover = nowState == GameState::Loading || nowState == GameState::Wait;
    if (cover && !shown(couldObj))
      FadeIn(couldObj);
    else if (!cover && shown(couldObj))
      FadeOut(couldObj);
  }
}

// ---------------------------------------------------------------- handlers

void GameController::OnWait() {
  PlaySound(kClickSound);
  nowState = GameState::Wait;
}

void GameController::OnStart() {
  PlaySound(kClickSound);
  nowState = GameState::Start;
  StartTask(LoadingPlayer1PoemContent());
}

void GameController::OnStart2(Button* btn) {
  if (btn) {
    btn->interactable = false;
    if (Label* l = btn->element()->GetComponentInChildren<Label>()) l->text = IsEnglish() ? "Ready" : "準備";
  }
  if (isStart) {
    nowState = GameState::Start;
    StartTask(LoadingPlayer1PoemContent());
    StartTask(LoadingPlayer2PoemContent());
  } else {
    isStart = true;
  }
}

void GameController::OnMenu() {
  PlaySound(kClickSound);
  isMenu = !isMenu;
}

void GameController::ClearSelection(PlayerBoard& b) {
  for (ItemSlotController** slot : {&b.Slot1, &b.Slot2}) {
    if (*slot) SetSlotLook(*slot, SlotLook::Normal);
    *slot = nullptr;
  }
}

void GameController::OnBackKey() {
  if (InPlay(nowState))
    OnMenu();
  else if (nowState == GameState::Result)
    Tomenu();
}

void GameController::OnMusic() {
  if (Controller::instate) Controller::instate->SetMusic();
}

void GameController::Tomenu() {
  PlaySound(kClickSound);
  nowState = GameState::Loading;
  isLoading = true;
  isMenu = false;
  Invoke("GoTomenu", 3);
}

void GameController::GoTomenu() {
  if (Controller::instate) Controller::instate->Tomenu();
}

// ---------------------------------------------------------------- puzzle set-up

void GameController::LoadPoem() {
  isLoading = true;
  StartTask(LoadingPoem());
}

Task GameController::LoadingPoem() {
  SetUpBoard(player1_);
  if (nowPlayer >= 2) {
    const Controller* c = Controller::instate;
    player2_.PoemNo = c && c->isMultiTheme ? c->player2_PoemNo : player1_.PoemNo;
    SetUpBoard(player2_);
  }
  co_await WaitSeconds{3};
  if (!player2_.poemName) player2_.poemName = player1_.poemName;
  StartTask(CallWebRecord(player1_.poemName.value_or(""), player2_.poemName.value_or(""), nowLevel));
  isLoading = false;
  nowState = nowPlayer >= 2 ? GameState::Intro : GameState::Wait;
}

void GameController::SetUpBoard(PlayerBoard& b) {
  const Controller* c = Controller::instate;
  const int p = b.PoemNo;
  const int T = nowTheme;
  if (!c || !c->poemName || !c->poemContent || T < 0 || static_cast<size_t>(T) >= c->poemName->size() ||
      static_cast<size_t>(T) >= c->poemContent->size()) {
    engine().Log("No poem library for theme " + std::to_string(T));
    b.poemData = {u""};
    b.totalPoemPart = 0;
    return;
  }
  // Title and author.
  std::vector<std::string> entries = Split((*c->poemName)[static_cast<size_t>(T)], ",");
  std::string title, author;
  if (p >= 0 && static_cast<size_t>(p) < entries.size()) {
    std::vector<std::string> pieces = Split(entries[static_cast<size_t>(p)], "|");
    title = pieces[0];
    if (pieces.size() > 1) author = pieces[1];
  }
  b.poemName = title;
  const std::string shown = title + " <size=201>" + author + "</size>";
  SetText(b.GamePoemNameTxt, shown);
  SetText(b.PoemNameTxt, shown);
  const std::string framed = "〈" + title + "〉<size=201>" + author + "</size>";
  SetText(b.ResultPoemTitleTxt, framed);
  SetText(b.SharePoemTitleTxt, framed);
  const std::vector<std::string>& levels = IsEnglish() ? levelName_eng : levelName;
  const std::string level =
      nowLevel >= 0 && static_cast<size_t>(nowLevel) < levels.size() ? levels[static_cast<size_t>(nowLevel)] : "";
  SetText(b.ResultLevelTxt, level);
  SetText(b.ShareLevelTxt, level);

  // Text, preview and parts.
  std::vector<std::string> texts = Split((*c->poemContent)[static_cast<size_t>(T)], "|");
  const std::u16string text =
      p >= 0 && static_cast<size_t>(p) < texts.size() ? ToU16(texts[static_cast<size_t>(p)]) : std::u16string();
  b.poemText = text;
  int made = 0;
  if (poemObj && b.PoemParent) {
    for (const std::u16string& line : PreviewLines(text)) {
      Element* e = engine().Instantiate(*poemObj, b.PoemParent);
      SetText(e->GetComponentInChildren<Label>(), ToU8(line));
      ++made;
    }
    if (made > 0) {
      const Vec3 at = b.PoemParent->localPosition();
      b.PoemParent->SetLocalPosition({at.x, -at.y, at.z});
    }
  }
  b.poemData = PlayableParts(CutParts(text));
  b.totalPoemPart = static_cast<int>(b.poemData.size()) - 1;

  // Decoy pool: one character of each part but its last, unless it is punctuation.
  Random& rnd = *engine().services().random;
  for (int j = 0; j < b.totalPoemPart; ++j) {
    const std::u16string& part = b.poemData[static_cast<size_t>(j)];
    if (part.empty()) continue;
    const int at = rnd.Range(0, static_cast<int>(part.size()) - 1);
    const char16_t ch = part[static_cast<size_t>(at)];
    if (!IsPunctuation(ch)) b.RanChar.push_back(ch);
  }
}

const std::vector<std::string>& GameController::LevelPatterns(int level) const {
  return level == kLevelNormal ? LevelNomal : level < kLevelNormal ? LevelEasy : LevelHard;
}

Task GameController::LoadingPlayer1PoemContent() { return LoadingPlayerPoemContent(player1_); }
Task GameController::LoadingPlayer2PoemContent() { return LoadingPlayerPoemContent(player2_); }

Task GameController::LoadingPlayerPoemContent(PlayerBoard& b) {
  BuildPart(b);
  co_await NextFrame{};
}

void GameController::ClearPart(PlayerBoard& b) {
  for (Element* parent : {b.AnsParent, b.SelectParent}) {
    if (!parent) continue;
    std::vector<Element*> children;
    for (auto& ch : parent->children()) children.push_back(ch.get());
    for (Element* ch : children) engine().Destroy(ch);
  }
  // A tile being dragged sits on the canvas, outside both rows.
  for (Element* t : b.partTiles)
    if (!t->destroyed()) engine().Destroy(t);
  b.partTiles.clear();
  b.CheckList.clear();
  b.SelectList.clear();
  b.Slot1 = nullptr;
  b.Slot2 = nullptr;
}

Element* GameController::MakeTile(Element* slot, char16_t ch, int textNO, bool locked) {
  Element* t = engine().Instantiate(*ItemObj, slot);
  t->SetLocalPosition({0, 0, 0});
  if (auto* ic = t->GetComponent<itemController>()) {
    ic->textNO = textNO;
    SetText(ic->TxtObj, ToU8(std::u16string(1, ch)));
    ic->parentPost = slot;
    ic->isLock = locked;
  }
  if (locked && lockedTileClr.a > 0)
    if (auto* img = t->GetComponent<Image>()) img->color = lockedTileClr;
  return t;
}

void GameController::BuildPart(PlayerBoard& b) {
  ClearPart(b);
  if (b.nowPoemPart < 0 || b.nowPoemPart >= b.totalPoemPart) {
    // Nothing to play: a poem without parts is finished as soon as play starts.
    if (!b.isComplete) {
      b.isComplete = true;
      b.gameTime = gameTime;
    }
    return;
  }
  b.myAns = b.poemData[static_cast<size_t>(b.nowPoemPart)];
  const int L = static_cast<int>(b.myAns.size());
  const int N = SelectionSlots(nowLevel);
  const std::vector<std::string>& patterns = LevelPatterns(nowLevel);
  std::vector<bool> filled(static_cast<size_t>(L + N + 1), false);
  int filledCount = 0;
  Random& rnd = *engine().services().random;

  // Answer row, spread over lines when the part is long.
  const int perLine = b.ansPerLine > 0 ? b.ansPerLine : std::max(L, 1);
  const int lines = std::max(1, (L + perLine - 1) / perLine);
  const int inLine = (L + lines - 1) / lines;
  Element* line = nullptr;
  for (int c = 0; c < L; ++c) {
    if (c % inLine == 0) {
      line = b.AnsParent->CreateChild("AnsLine");
      line->size = {b.AnsParent->size.x, ansObj->size.y};
      auto* g = line->AddComponent<LayoutGroup>();
      g->direction = LayoutGroup::Direction::Horizontal;
      g->spacing = b.ansSlotSpacing;
    }
    const char16_t ch = b.myAns[static_cast<size_t>(c)];
    if (IsPunctuation(ch)) {
      Element* s = engine().Instantiate(*comObj, line);
      auto* slot = s->GetComponent<ItemSlotController>();
      b.CheckList.push_back(slot);
      b.partTiles.push_back(MakeTile(s, ch, c, true));
      slot->isLock = true;
      filled[static_cast<size_t>(c)] = true;
      ++filledCount;
    } else {
      Element* s = engine().Instantiate(*ansObj, line);
      b.CheckList.push_back(s->GetComponent<ItemSlotController>());
    }
  }

  // Given tiles: a walk over positions 0 .. L-2 from a random start.
  int n = (L - filledCount) - N;
  if (n > 0) {
    int at = rnd.Range(0, L - 1);
    while (n > 0) {
      if (!filled[static_cast<size_t>(at)]) {
        ItemSlotController* slot = b.CheckList[static_cast<size_t>(at)];
        b.partTiles.push_back(MakeTile(slot->element(), b.myAns[static_cast<size_t>(at)], at, true));
        slot->isLock = true;
        filled[static_cast<size_t>(at)] = true;
        --n;
      }
      at = at + 1 < L - 1 ? at + 1 : 0;
    }
  }

  // Selection row in the order of a pattern of the level.
  const std::vector<int> pattern = ParsePattern(patterns[static_cast<size_t>(rnd.Range(0, kPatternsPerLevel))]);
  for (int i = 0; i < N; ++i)
    b.SelectList.push_back(engine().Instantiate(*selectObj, b.SelectParent)->GetComponent<ItemSlotController>());

  // The poem's own playable characters stand in for decoys when the pool is empty.
  std::u16string ownChars;
  if (b.RanChar.empty())
    for (const std::u16string& part : b.poemData)
      for (char16_t ch : part)
        if (!IsPunctuation(ch)) ownChars += ch;

  int k = 0;
  int l = 0;
  while (l < N) {
    if (!filled[static_cast<size_t>(k)]) {
      ItemSlotController* target = b.SelectList[static_cast<size_t>(pattern[static_cast<size_t>(l)] - 1)];
      char16_t ch;
      if (k < L) {
        ch = b.myAns[static_cast<size_t>(k)];
      } else if (!b.RanChar.empty()) {
        ch = b.RanChar[static_cast<size_t>(rnd.Range(0, static_cast<int>(b.RanChar.size())))];
      } else {
        // Never empty here: every part kept for play holds a playable character.
        ch = ownChars.empty() ? u'\u3000' : ownChars[static_cast<size_t>(rnd.Range(0, static_cast<int>(ownChars.size())))];
      }
      b.partTiles.push_back(MakeTile(target->element(), ch, k, false));
      filled[static_cast<size_t>(k)] = true;
      ++l;
    }
    ++k;
  }
}

// ---------------------------------------------------------------- tiles and slots

PlayerBoard* GameController::BoardOf(const ItemSlotController* slot) {
  if (!slot) return nullptr;
  if (Contains(player1_.CheckList, slot) || Contains(player1_.SelectList, slot)) return &player1_;
  if (Contains(player2_.CheckList, slot) || Contains(player2_.SelectList, slot)) return &player2_;
  return nullptr;
}

bool GameController::IsOnFinishedBoard(const ItemSlotController* slot) {
  PlayerBoard* b = BoardOf(slot);
  return b && b->isComplete;
}

void GameController::SetSlotLook(ItemSlotController* slot, SlotLook look) {
  if (!slot) return;
  if (Image* frame = slot->FrameImage()) {
    frame->color = look == SlotLook::Selected ? selectedClr : look == SlotLook::Wrong ? wrongClr : ansObjnormalClr;
    frame->border = look == SlotLook::Selected ? slot->selectedFrameBorder : slot->frameBorder;
  }
  if (slot->wrongMark) slot->wrongMark->SetShown(look == SlotLook::Wrong);
}

void GameController::OnSelect(ItemSlotController* item) {
  PlayerBoard* b = BoardOf(item);
  if (!b || b->isComplete) return;
  if (b == &player1_) engine().Log("select " + item->element()->name());
  if (item == b->Slot1) {
    b->Slot1 = nullptr;
    SetSlotLook(item, SlotLook::Normal);
  } else if (item == b->Slot2) {
    b->Slot2 = nullptr;
    SetSlotLook(item, SlotLook::Normal);
  } else if (!b->Slot1) {
    b->Slot1 = item;
    SetSlotLook(item, SlotLook::Selected);
  } else if (!b->Slot2) {
    b->Slot2 = item;
    SetSlotLook(item, SlotLook::Selected);
  }
  for (PlayerBoard* board : {&player1_, &player2_}) {
    if (!board->Slot1 || !board->Slot2) continue;
    // Checks below may set up the next part and replace the rows: keep the pair here.
    ItemSlotController* s1 = board->Slot1;
    ItemSlotController* s2 = board->Slot2;
    itemController* a = s1->Tile();
    itemController* t = s2->Tile();
    SetSlotLook(s2, SlotLook::Normal);
    SetSlotLook(s1, SlotLook::Normal);
    if (a || t) {
      if (a) a->SwitchParent(s2->element());
      if (t) t->SwitchParent(s1->element());
      OnCheck(s1);
      OnCheck(s2);
    }
    board->Slot1 = nullptr;
    board->Slot2 = nullptr;
  }
}

void GameController::OnCheck(ItemSlotController* item) {
  PlayerBoard* b = nullptr;
  if (Contains(player1_.CheckList, item))
    b = &player1_;
  else if (nowPlayer >= 2 && Contains(player2_.CheckList, item))
    b = &player2_;
  if (b && b->isComplete) return;  // its time and faults are final
  PlaySound(kTileSound);
  if (!b) return;

  size_t count = 0;
  while (count < b->CheckList.size() && b->CheckList[count]->Tile()) ++count;
  engine().Log("filled " + std::to_string(count));
  if (count < b->CheckList.size()) return;

  size_t right = 0;
  for (size_t i = 0; i < b->CheckList.size(); ++i) {
    ItemSlotController* slot = b->CheckList[i];
    itemController* tile = slot->Tile();
    const bool same = tile->TxtObj && i < b->myAns.size() && ToU16(tile->TxtObj->text) == std::u16string(1, b->myAns[i]);
    if (same) {
      ++right;
      if (!slot->isLock) SetSlotLook(slot, SlotLook::Normal);
    } else {
      b->isWrong = true;
      if (!slot->isLock) SetSlotLook(slot, SlotLook::Wrong);
    }
  }
  if (right != b->myAns.size()) return;

  ++b->nowPoemPart;
  ShowSolved(*b);
  if (b->nowPoemPart < b->totalPoemPart) {
    StartTask(b == &player1_ ? LoadingPlayer1PoemContent() : LoadingPlayer2PoemContent());
  } else {
    b->isComplete = true;
    b->gameTime = gameTime;
  }
  if (b->isWrong) {
    b->isWrong = false;
    ++b->Wrong;
  }
}

void GameController::ShowSolved(PlayerBoard& b) {
  // The placement click is cut short: a solved row has a sound of its own.
  StopSound();
  PlaySound(kSolvedSound);
  if (b.SolvedMark) {
    if (auto* p = b.SolvedMark->GetComponent<Panel>()) p->alpha = 1;
    b.SolvedMark->SetShown(true);
  }
  auto join = [](const std::vector<std::u16string>& lines, size_t keep) {
    std::u16string text;
    for (size_t i = lines.size() > keep ? lines.size() - keep : 0; i < lines.size(); ++i)
      text += (text.empty() ? u"" : u"\n") + lines[i];
    return ToU8(text);
  };
  const std::vector<std::u16string> lines = SolvedLines(b.poemText, b.poemData, b.nowPoemPart, b.solvedTxtPaired);
  SetText(b.SolvedTxt, join(lines, b.solvedTxtLines > 0 ? static_cast<size_t>(b.solvedTxtLines) : lines.size()));
  if (b.FinishedPoemTxt) {
    const std::vector<std::u16string> paired = SolvedLines(b.poemText, b.poemData, b.nowPoemPart, true);
    SetText(b.FinishedPoemTxt, join(paired, paired.size()));
  }
}

// ---------------------------------------------------------------- results

Task GameController::CallWebRecord(std::string one, std::string two, int level) {
  HttpClient* http = engine().services().http;
  player1_.scoreRecordList.reset();
  player2_.scoreRecordList.reset();
  if (!http) co_return;
  HttpRequest request = http->Post(ServiceUrl(kRecordQueryPath), RecordQuery(one, two, level));
  co_await Completion{request};
  if (!request.ok()) {
    engine().Log("leaderboard: " + request.error());
    co_return;
  }
  engine().Log("leaderboard reply: " + request.text());
  if (nowPlayer < 1) co_return;
  GameBoards boards = ReadGameBoards(request, one == two);
  if (!boards.one) engine().Log("leaderboard: the reply is not a list of records; taken as a failed request");
  player1_.scoreRecordList = std::move(boards.one);
  player2_.scoreRecordList = std::move(boards.two);
}

bool GameController::CheckPlayerRecord(int playerNo, const ::pt::Record& r) {
  PlayerBoard& b = playerNo == 0 ? player1_ : player2_;
  if (r.score < 51) return false;
  if (!b.scoreRecordList) return false;
  const std::vector<::pt::Record>& list = *b.scoreRecordList;
  if (list.size() < 10) return true;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].score < r.score || (list[i].score == r.score && list[i].time > r.time)) {
      b.shareReplaceId = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void GameController::WriteBoardResult(PlayerBoard& b, int& secs, int& percent) {
  secs = static_cast<int>(b.gameTime);
  percent = CorrectPercent(b.totalPoemPart, b.Wrong);
  SetText(b.ResultTimeTxt, ResultTimeText(secs));
  SetText(b.ShareTimeTxt, ResultTimeText(secs));
  SetText(b.CorrectTxt, std::to_string(percent) + "%");
  SetText(b.CorrectTxt_Share, std::to_string(percent) + "%");
  engine().Log("result: board=" + std::string(&b == &player1_ ? "1" : "2") + " time=" + ResultTimeText(secs) +
               " correct=" + std::to_string(percent) + "%");
}

void GameController::OnEnd() {
  StopSound();
  PlaySound(kEndSound);
  nowState = GameState::Result;
  int secs1 = 0, percent1 = 0;
  WriteBoardResult(player1_, secs1, percent1);
  if (nowPlayer < 1) return;
  ::pt::Record r1;
  r1.score = percent1;
  r1.time = secs1;
  const bool q1 = CheckPlayerRecord(0, r1);
  engine().Log(std::string("record 1 qualifies: ") + (q1 ? "true" : "false"));
  if (ShareBtn) ShareBtn->SetShown(q1);
  if (q1) player1_.Record = r1;
  if (nowPlayer < 2) return;
  if (!player1_.Record) ++nowSharePlayer;
  int secs2 = 0, percent2 = 0;
  WriteBoardResult(player2_, secs2, percent2);
  const size_t winner = player1_.gameTime > player2_.gameTime ? 1 : 0;
  const std::string winText = IsEnglish() ? playerName_eng[winner] + " Won!" : playerName[winner] + " 勝出!";
  ::pt::Record r2;
  r2.score = percent2;
  r2.time = secs2;
  const bool q2 = CheckPlayerRecord(1, r2);
  if (ShareBtn && !ShareBtn->shown()) ShareBtn->SetShown(q2);
  if (q2) player2_.Record = r2;
  SetText(WinTxt, winText);
  SetText(WinReasonTxt, WinReason(winner));
}

std::string GameController::WinReason(size_t winner) const {
  const PlayerBoard& w = winner == 0 ? player1_ : player2_;
  const PlayerBoard& l = winner == 0 ? player2_ : player1_;
  const bool eng = IsEnglish();
  if (w.gameTime == l.gameTime) return eng ? "The same time: a tie goes to Player 1" : "用時相同，平手算玩家一勝";
  const std::string tw = ResultTimeText(static_cast<int>(w.gameTime));
  const std::string tl = ResultTimeText(static_cast<int>(l.gameTime));
  if (tw == tl) return eng ? "Faster by less than a second" : "快了不到一秒";
  return eng ? "The faster time wins: " + tw + " against " + tl : "用時較短者勝：" + tw + " 對 " + tl;
}

void GameController::OnShare() {
  PlaySound(kClickSound);
  nowState = GameState::Share;
}

void GameController::OnCancelShare() {
  PlaySound(kClickSound);
  nowState = GameState::Result;
}

bool GameController::TakeName(PlayerBoard& b) {
  const std::string name = b.nameInput ? b.nameInput->text : std::string();
  if (name.empty()) return false;
  if (WordInVaild(name)) {
    SetText(b.ShareWrongTxt, IsEnglish() ? "Please don't use symbols or uncivilized words" : "請不要使用符號或不文明的字詞");
    return false;
  }
  b.Name = name;
  if (b.Record) {
    b.Record->playerName = name;
    b.Record->id = b.shareReplaceId;
    b.Record->level = nowLevel;
  }
  return true;
}

void GameController::Upload(PlayerBoard& b) {
  // Only a board whose result qualified has a record to send.
  if (b.Record && Controller::instate) Controller::instate->SaveRecord(b.poemName.value_or(""), *b.Record);
}

void GameController::OnFinishShare() {
  PlaySound(kClickSound);
  if (nowPlayer < 1) {
    Tomenu();
    return;
  }
  if (!TakeName(player1_)) return;
  Upload(player1_);
  Tomenu();
}

void GameController::OnFinishShare2() {
  PlaySound(kClickSound);
  if (nowSharePlayer != 0) {
    if (!TakeName(player2_)) return;
    Upload(player2_);
    Tomenu();
    return;
  }
  if (!TakeName(player1_)) return;
  Upload(player1_);
  if (!player2_.Record)
    Tomenu();
  else
    ++nowSharePlayer;
}

}  // namespace pt
