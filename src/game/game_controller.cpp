// The game controller's screen states: life cycle, the state report, the per-frame pass
// that shows each state's panels, and the handlers of the screen's controls. The puzzle
// set-up, the tiles and slots, and the results live in game_setup.cpp, game_tiles.cpp and
// game_results.cpp.
#include "game/game_controller.h"

#include <algorithm>
#include <cmath>

#include "core/audio_controller.h"
#include "core/controller.h"
#include "core/result_text.h"
#include "game/game_text.h"
#include "game/items.h"
#include "game/poem_card.h"
#include "poems/poem_text.h"
#include "opening/language.h"
#include "platform/engine.h"
#include "platform/fade.h"
#include "platform/state_report.h"
#include "text/utf.h"

namespace pt {

GameController* GameController::instate = nullptr;

namespace {

// End counts as in play, so the board, the clock and the menu button stay up after the last part
// until the state moves on.
bool InPlay(GameState s) { return s == GameState::Ready || s == GameState::Start || s == GameState::End; }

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

// Clears the pointer only while it still names this object; a newer controller may have taken it
// in its own Awake.
GameController::~GameController() {
  if (instate == this) instate = nullptr;
}

// The names registered here are the ones Invoke is given, as in Tomenu; the two strings must
// match.
void GameController::Awake() {
  instate = this;
  RegisterCall("GoTomenu", [this] { GoTomenu(); });
  RegisterCall("GoToGame", [this] { GoToGame(); });
}

// Takes the player's choices from the Controller, or keeps the fields' own values when there is
// none. Both boards' lists are emptied before LoadPoem, so nothing of an earlier game is left in
// them.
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
// The switch has no default, so a compiler that checks enum switches can point out a state added
// without a name; a value outside the enum reports "?".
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
      .Add("countdown", countdown)
      .Add("isMenu", isMenu)
      .Add("isLoading", isLoading);
  const PlayerBoard* boards[2] = {&player1_, &player2_};
  // The second board is reported only in a two-player game; its keys then start with "player2_".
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
        .Add(p + "hintsUsed", b.hintsUsed)
        .Add(p + "CorrectTxt", LabelText(b.CorrectTxt));
  }
  // A row count of -1 means there is no board, which keeps it apart from a board with 0 rows.
  if (IsDailyGame())
    s.Add("dailyBoardRows", daily_.board ? static_cast<int>(daily_.board->size()) : -1)
        .Add("dailyQualifies", daily_.record.has_value())
        .Add("dailyShared", daily_.shared);
}

// Logic goes first, so a state it changes reaches the panels in the same frame.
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
  // The open menu holds the count. The return after Go leaves the race clock untouched until the
  // next frame.
  if (nowState == GameState::Ready && nowPlayer >= 2) {
    // The count is something to watch, so it follows the animation step: a stall does not skip it.
    if (!isMenu) countdown -= engine().deltaTime();
    if (countdown <= 0) Go();
    return;
  }
  if (nowState != GameState::Start) return;
  if (!isMenu) gameTime += static_cast<float>(engine().realDeltaTime());  // the wall clock, not the animation step
  // nowPoemPart is a 0-based index, so a poem of 4 parts is over when it reaches 4. With two
  // players the game runs on until both boards are complete, so the first to finish waits for the
  // other.
  const bool over = nowPlayer < 2 ? player1_.nowPoemPart >= player1_.totalPoemPart
                                  : player1_.isComplete && player2_.isComplete;
  if (over) OnEnd();
}

namespace {
// Shows the part being played, counted from 1: index 0 of 4 gives "1/4". Once all are done the
// index equals the total, and the text stays at "4/4" instead of going to "5/4".
std::string Progress(const PlayerBoard& b) {
  const int n = b.nowPoemPart < b.totalPoemPart ? b.nowPoemPart + 1 : b.totalPoemPart;
  return std::to_string(n) + "/" + std::to_string(b.totalPoemPart);
}

// The number the count shows: 3, 2, 1, each for a second.
int CountNumber(float left) { return std::max(1, static_cast<int>(std::ceil(left))); }
}  // namespace

// Works out what is visible from the state fields on every frame, so most handlers need only
// change a field. The fades are the exception: they start once, when the state differs from
// oldState.
void GameController::UIController() {
  if (menuObj) menuObj->SetShown(isMenu);
  if (loadingObj) loadingObj->SetShown(isLoading);
  SetText(player1_.ProcessTxt, Progress(player1_));
  // The clock shows on either screen: the result reports a time and the leaderboard ranks by it.
  if (TimerObj) TimerObj->SetShown(InPlay(nowState));
  if (TimerTxt) TimerTxt->text = ClockText(ClockTime());
  if (nowPlayer >= 2) {
    SetText(player2_.ProcessTxt, Progress(player2_));
    if (player1_.ShareObj) player1_.ShareObj->SetShown(nowSharePlayer == 0);
    if (player2_.ShareObj) player2_.ShareObj->SetShown(nowSharePlayer == 1);
    if (player1_.CompleteObj) player1_.CompleteObj->SetShown(player1_.isComplete);
    if (player2_.CompleteObj) player2_.CompleteObj->SetShown(player2_.isComplete);
    const bool counting = nowState == GameState::Ready;
    // During the introduction the hidden board already holds the count's first look, so
    // that it can be drawn ahead.
    const bool before = nowState == GameState::Intro;
    for (int i = 0; i < 2; ++i) {
      PlayerBoard& b = i == 0 ? player1_ : player2_;
      if (b.CountObj) b.CountObj->SetShown(counting || before);
      // The time left is rounded up, so 2.4 shows 3 and 0.2 shows 1. In Intro the full
      // kCountSeconds is used, because OnStart2 loads countdown only on entering Ready.
      if (counting || before) SetText(b.CountTxt, std::to_string(CountNumber(counting ? countdown : kCountSeconds)));
      // A finished board shows its own stored time, while the other keeps running on the shared
      // clock plus its hint penalty: 40 seconds and a penalty of 10 read "00:50".
      SetText(b.BoardTimeTxt, ClockText(b.isComplete ? b.gameTime : gameTime + b.hintPenalty));
      SetText(b.SharePlayerTxt, SharePlayerText(i));
    }
  }
  if (MultiPlayLine) MultiPlayLine->SetShown(nowState == GameState::Wait || InPlay(nowState) || nowState == GameState::Intro);
  if (menuBtn) menuBtn->SetShown(InPlay(nowState));
  // ChangeCanvas must run once a change, not once a frame: its stateRow calls FadeIn without
  // asking whether the panel already shows. If the state changes twice between two passes, only
  // the last one is acted on.
  if (nowState != oldState) {
    oldState = nowState;
    ChangeCanvas();
  }
  if (musicTog && Controller::instate) musicTog->SetIsOn(Controller::instate->isMusic);
  ShowOutcomes();
  MarkComingFades();
}

// Marks the panels whose fades the next step will start, so they can be drawn ahead. Each mark is
// written as true or false on every call, so one left from an earlier state is cleared without
// further care. One player passes from loading to Wait to the board; two pass from loading to
// Intro to the board.
void GameController::MarkComingFades() {
  auto canvas = [this](CanvasSlot i) -> Panel* { return i < myCanvs.size() ? myCanvs[i] : nullptr; };
  Panel* intro = IntroObj ? IntroObj->GetComponent<Panel>() : nullptr;
  const bool two = nowPlayer >= 2;
  const bool waiting = !two && nowState == GameState::Wait;  // Start: the card and cover go, the board comes
  const bool introduced = two && nowState == GameState::Intro;  // both Ready: the same, and the count comes
  auto mark = [](Panel* p, bool on) {
    if (p) p->drawAhead = on;
  };
  mark(canvas(kWaitCanvas), !two && (loadingPoem_ || waiting));
  mark(canvas(kPlayCanvas), waiting || introduced);
  mark(couldObj, (two && loadingPoem_) || waiting);
  mark(intro, two && (loadingPoem_ || introduced));
  // Installed once per panel. The state is tested when the hook is called, not when it is set.
  if (intro && !intro->lookAhead)
    intro->lookAhead = [this](bool on) {
      if (nowState == GameState::Intro) LookAllReady(on);
    };
}

void GameController::ShowReady(Button* btn) {
  btn->interactable = false;
  if (Label* l = btn->element()->GetComponentInChildren<Label>()) l->text = IsEnglish() ? "Ready" : "準備";
}

// Puts the introduction in the look it will have when all are ready, then takes it back. The call
// with true records what it changed, and the call with false restores just that, so the two must
// come in pairs.
void GameController::LookAllReady(bool on) {
  if (on) {
    for (Button* b : readyBtns) {
      // A button already pressed is left out of the record; otherwise the way back would make it
      // pressable again and undo that player's Ready.
      if (!b || !b->interactable) continue;
      const Label* l = b->element()->GetComponentInChildren<Label>();
      lookedReady_.emplace_back(b, l ? l->text : std::string());
      ShowReady(b);
    }
    // Remembers whether Back was showing, so that the way back does not bring up a button that was
    // hidden before.
    lookedBackAway_ = introBackBtn && introBackBtn->shown();
    if (lookedBackAway_) introBackBtn->SetShown(false);
    return;
  }
  if (lookedBackAway_) introBackBtn->SetShown(true);
  lookedBackAway_ = false;
  for (auto& [b, text] : lookedReady_) {
    b->interactable = true;
    if (Label* l = b->element()->GetComponentInChildren<Label>()) l->text = text;
  }
  lookedReady_.clear();
}

void GameController::FadeIn(Panel* p) {
  if (p) StartFadeIn(*p);
}

void GameController::FadeOut(Panel* p) {
  if (p) StartFadeOut(*p);
}

// Starts the fades for the state just entered. A canvas index past the end of myCanvs gives null,
// and that panel is skipped.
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
  // The board spans Ready, Start and End, so it fades only when play is entered or left. Going
  // from Ready to Start finds it showing and leaves it alone.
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
    // The cover likewise spans Loading and Wait: it stays put from one to the other and fades out
    // on the way to Intro or Start.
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

// Starts the one-player game. Only the state changes here; the panels follow in the next
// UIController pass.
void GameController::OnStart() {
  PlaySound(kClickSound);
  nowState = GameState::Start;
  // The board was built while the card waited (see LoadingPoem), unless a test skipped that.
  if (player1_.CheckList.empty() && !player1_.isComplete) StartTask(LoadingPlayer1PoemContent());
}

// The first call only sets isStart, and the second starts the count. ShowReady disables the
// pressed button, so the two presses come from different buttons; a call with a null btn counts as
// a press too.
void GameController::OnStart2(Button* btn) {
  if (btn) ShowReady(btn);
  if (!isStart) {
    isStart = true;
    return;
  }
  // A further call must not set the countdown back to full.
  if (InPlay(nowState)) return;  // the count runs, or the race does
  // Nothing to go back from now: the introduction fades out without its Back, which would
  // stand over the clock and the menu button coming in.
  if (introBackBtn) introBackBtn->SetShown(false);
  // The boards are built at the end of the count, so nothing can be moved before it.
  nowState = GameState::Ready;
  countdown = kCountSeconds;
}

// Called by Logic when the count runs out. The last step usually overshoots, say from 0.01 to
// -0.006, so the countdown is put back to 0 before the race starts.
void GameController::Go() {
  countdown = 0;
  nowState = GameState::Start;
  StartTask(LoadingPlayer1PoemContent());
  StartTask(LoadingPlayer2PoemContent());
  for (PlayerBoard* b : {&player1_, &player2_}) ShowForAMoment(b->GoTxt);
}

// Opens or closes the menu. While isMenu is set, Logic holds both the count and the game clock, so
// this is also the pause.
void GameController::OnMenu() {
  PlaySound(kClickSound);
  isMenu = !isMenu;
  if (leaveAsk) leaveAsk->SetShown(false);  // the menu opens on its card again
}

// The look is reset before the reference is dropped, since afterwards the slot can no longer be
// reached from here.
void GameController::ClearSelection(PlayerBoard& b) {
  for (Ref<ItemSlotController>* slot : {&b.Slot1, &b.Slot2}) {
    SetSlotLook(slot->Get(), SlotLook::Normal);
    *slot = nullptr;
  }
}

// The poem card is asked first because it opens over the result, where Back would otherwise leave
// the game. Loading has no branch, so pressing Back again on the way out does not schedule a
// second GoTomenu.
void GameController::OnBackKey() {
  if (poemCard && poemCard->IsOpen())
    poemCard->Close();  // the result under it stays as it was
  else if (InPlay(nowState))
    OnMenu();
  else if (nowState == GameState::Result)
    Tomenu();
  else if (nowState == GameState::Share)
    OnCancelShare();  // as the panel's own Back
  else if (nowState == GameState::Wait || nowState == GameState::Intro)
    OnBackToLevel();
}

// Board 1 is the second player's; any other number opens the first player's poem.
void GameController::OnReadPoem(int board) {
  if (!poemCard || nowState != GameState::Result) return;
  PlaySound(kClickSound);
  poemCard->Open(nowTheme, (board == 1 ? player2_ : player1_).PoemNo);
}

// Pauses a running count or race by opening the menu. It sets isMenu instead of calling OnMenu,
// which would toggle an open menu shut and play the click.
void GameController::OnOutOfSight() {
  if ((nowState != GameState::Start && nowState != GameState::Ready) || isMenu) return;
  isMenu = true;
  if (leaveAsk) leaveAsk->SetShown(false);
}

void GameController::OnMusic() {
  if (Controller::instate) Controller::instate->SetMusic();
}

// The flag goes on the Controller before leaving, so it is already set when GoTomenu calls that
// object's Tomenu.
void GameController::OnBackToLevel() {
  if (Controller::instate) Controller::instate->returnToLevel = true;
  Tomenu();
}

// Asks first only while a game is in play and the question panel exists; in any other case it
// leaves at once.
void GameController::OnLeaveGame() {
  if (InPlay(nowState) && leaveAsk) {
    PlaySound(kClickSound);
    leaveAsk->SetShown(true);
    return;
  }
  Tomenu();
}

// Tomenu plays the click itself, so only the answer to stay plays it here.
void GameController::OnLeaveAnswer(bool leave) {
  if (leaveAsk) leaveAsk->SetShown(false);
  if (leave)
    Tomenu();
  else
    PlaySound(kClickSound);
}

// Begins the way out: Loading makes ChangeCanvas fade the board out and the cover in, and
// isLoading shows the loading panel. The scene is left later, by the delayed GoTomenu, which gives
// the fades time to be seen.
void GameController::Tomenu() {
  if (leaveAsk) leaveAsk->SetShown(false);
  PlaySound(kClickSound);
  nowState = GameState::Loading;
  isLoading = true;
  isMenu = false;
  Invoke("GoTomenu", 3);
}

void GameController::GoTomenu() {
  if (Controller::instate) Controller::instate->Tomenu();
}

}  // namespace pt
