#pragma once
// The game screen's controller: the screen states and their panels, the clock, the
// puzzle set-up of each board, the tap and drop reactions, and the results step. One
// class drives both the one-player scene "Game" and the two-player scene "GameMultiPlay";
// nowPlayer decides whether the second board takes part.
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "poems/record.h"
#include "platform/fade.h"
#include "platform/ui.h"

namespace pt {

class ItemSlotController;

// The slots of GameController::myCanvs; 2 and 3 are unused.
enum CanvasSlot : size_t { kWaitCanvas = 0, kPlayCanvas = 1, kResultCanvas = 4, kShareCanvas = 5, kCanvasSlots = 6 };

// The levels as nowLevel holds them.
enum GameLevel : int { kLevelEasy = 0, kLevelNormal = 1, kLevelHard = 2 };
// Each level has this many selection-row orders (LevelEasy, LevelNomal, LevelHard).
inline constexpr int kPatternsPerLevel = 4;
// Selection slots of a level: 3, 5 or 7; below Easy counts as Easy, above Normal as Hard.
int SelectionSlots(int level);

enum class GameState : int { Wait = 0, Ready = 1, Start = 2, End = 3, Result = 4, Share = 5, Loading = 6, Intro = 7 };

// The fields of one board. The controller holds two, player1_ and player2_.
struct PlayerBoard {
  Element* PoemParent = nullptr;
  Element* AnsParent = nullptr;
  Element* SelectParent = nullptr;
  Label* PoemNameTxt = nullptr;
  Label* GamePoemNameTxt = nullptr;
  Label* ProcessTxt = nullptr;
  Label* ResultPoemTitleTxt = nullptr;
  Label* SharePoemTitleTxt = nullptr;
  Label* ResultLevelTxt = nullptr;
  Label* ShareLevelTxt = nullptr;
  Label* ResultTimeTxt = nullptr;
  Label* ShareTimeTxt = nullptr;
  Label* ShareWrongTxt = nullptr;
  InputField* nameInput = nullptr;
  Element* CompleteObj = nullptr;
  Element* ShareObj = nullptr;
  bool isComplete = false;
  std::u16string myAns;
  std::vector<char16_t> RanChar;
  std::vector<ItemSlotController*> CheckList;
  std::vector<ItemSlotController*> SelectList;
  std::optional<std::vector<::pt::Record>> scoreRecordList;
  std::vector<std::u16string> poemData;
  int nowPoemPart = 0;
  int totalPoemPart = 0;
  int PoemNo = 0;
  float gameTime = 0;
  std::string Name;
  // The selected slots (myPlayerN_Slot1, _Slot2); null again once a slot's row is replaced.
  Ref<ItemSlotController> Slot1;
  Ref<ItemSlotController> Slot2;
  int Wrong = 0;
  bool isWrong = false;  // isPlayerNWrong
  Label* CorrectTxt = nullptr;
  Label* CorrectTxt_Share = nullptr;
  // Where the result stands on the leaderboard (its rank, sent, kept to send, not in the
  // top 10), on the result card (may be absent).
  Label* OutcomeTxt = nullptr;
  // The result against this device's best of the poem and level (may be absent).
  Label* BestTxt = nullptr;
  Label* StreakTxt = nullptr;  // the daily streak, after the daily poem (may be absent)
  std::vector<bool> partsFirstTry;  // per solved part: no wrong fill before it was right
  bool shared = false;  // this board's share went up (or on its way) in this game
  int shareReplaceId = -1;
  std::optional<::pt::Record> Record;
  std::optional<std::string> poemName;  // the title without its author; unset until set up

  // Shown briefly over the answer row when a part is solved (may be absent).
  Element* SolvedMark = nullptr;
  // The lines solved so far, with their punctuation, one display line a row (may be absent).
  Label* SolvedTxt = nullptr;
  // Only the last this many lines go into SolvedTxt; 0 keeps them all. Paired lines hold
  // two clauses, as the preview does.
  int solvedTxtLines = 0;
  bool solvedTxtPaired = false;
  Label* FinishedPoemTxt = nullptr;  // every line solved so far, two clauses a line (may be absent)
  std::u16string poemText;  // the poem's text as the library holds it

  // The current part's tiles, so that a tile lifted out of its row by a drag goes with
  // the row when the next part replaces it.
  std::vector<Element*> partTiles;
  // Answer slots per line of the answer row; 0 puts the whole row on one line. A longer
  // part is spread evenly over as many lines as it needs.
  int ansPerLine = 0;
  float ansSlotSpacing = 16;  // between the slots of one line

  // Hints taken in this game, and the seconds they added to the board's time.
  int hintsUsed = 0;
  float hintPenalty = 0;
  Label* HintPenaltyTxt = nullptr;  // shown for a moment as a hint's seconds are added (may be absent)
  // Two players: the board's own time, the shared clock with this board's hint seconds,
  // standing still once the board is done (may be absent).
  Label* BoardTimeTxt = nullptr;
  Label* ResultHintsTxt = nullptr;  // the hints used, on the result card (may be absent)
  // The slot a hint is flashing, while it flashes.
  Ref<ItemSlotController> hintFlash;

  // Two players, the count before the race: the cover of the board while it runs, with its
  // number, and the word shown for a moment at the start (each may be absent).
  Element* CountObj = nullptr;
  Label* CountTxt = nullptr;
  Label* GoTxt = nullptr;
  // Two players: the highlight of the winner's side on the result card (may be absent).
  Element* WinnerMark = nullptr;
  // Two players: whose name the share form asks for, and which of the game's shares it is
  // ("玩家一 1/2"); may be absent.
  Label* SharePlayerTxt = nullptr;
};

// Seconds a hint adds to its board's time.
inline constexpr float kHintPenaltySeconds = 10;
// Seconds of the count from both players' Ready to the start of the race.
inline constexpr float kCountSeconds = 3;

// The game's design fixes these names, spelling included: instate, myCanvs, couldObj, LevelNomal, Tomenu.
class GameController : public ComponentOf<GameController> {
 public:
  static GameController* instate;

  GameState nowState = GameState::Loading;
  GameState oldState = GameState::Loading;
  std::vector<Panel*> myCanvs;  // by CanvasSlot
  Panel* couldObj = nullptr;  // the cover while loading
  Element* menuBtn = nullptr;
  Element* menuObj = nullptr;
  // Over the in-game menu: asks before a game under way is left (may be absent).
  Element* leaveAsk = nullptr;
  Element* poemObj = nullptr;  // template: a preview line with a label
  Element* IntroObj = nullptr;  // carries a Panel
  std::vector<Button*> readyBtns;  // two players: each board's Ready on the introduction
  Element* introBackBtn = nullptr;  // two players: the introduction's Back, gone once both are ready
  Element* loadingObj = nullptr;
  Element* ansObj = nullptr;     // template: answer slot
  Element* selectObj = nullptr;  // template: selection slot
  Element* comObj = nullptr;     // template: punctuation slot
  Element* ItemObj = nullptr;    // template: tile
  Element* MultiPlayLine = nullptr;
  Element* ShareBtn = nullptr;
  Element* TimerObj = nullptr;
  Label* TimerTxt = nullptr;
  Label* WinTxt = nullptr;
  Label* WinReasonTxt = nullptr;  // what decided the winner (may be absent)
  // Sends the kept shares again, or asks for the leaderboard again when it could not be
  // reached (may be absent).
  Element* RetryBtn = nullptr;
  // The result card's "Next poem"; hidden when the theme holds only the poem just played (may be absent).
  Element* NextPoemBtn = nullptr;
  // After the daily poem: puts a short text of the result on the clipboard or share sheet (may be absent).
  Element* CopyResultBtn = nullptr;
  // The solved poem to read, opened from the result (may be absent).
  class PoemCardController* poemCard = nullptr;
  // "Read the poem" on the result: board b's poem on the poem card, over the result as it stands.
  void OnReadPoem(int board);
  // After the daily poem: where the result stands on the day's own board (may be absent).
  Label* DailyOutcomeTxt = nullptr;
  bool isLoading = false;
  bool isMenu = false;
  int nowPlayer = 0;
  int nowLevel = 0;
  int nowTheme = 0;
  float gameTime = 0;
  bool isStart = false;
  // Two players: the seconds left of the count (the state is Ready while it runs); it stands
  // still while the in-game menu is open, and the clock starts when it ends.
  float countdown = 0;
  Color ansObjnormalClr{1, 1, 1, 1};
  // Frame tints of the selected and of a wrong slot; the scene sets its own palette's.
  Color selectedClr{0, 0, 1, 1};
  Color wrongClr{1, 0, 0, 1};
  // Tint of a fixed tile (punctuation and given characters); clear keeps the template's.
  Color lockedTileClr{0, 0, 0, 0};
  std::vector<std::string> LevelEasy;
  std::vector<std::string> LevelNomal;
  std::vector<std::string> LevelHard;
  std::vector<std::string> levelName;
  std::vector<std::string> playerName;
  std::vector<std::string> levelName_eng;
  std::vector<std::string> playerName_eng;
  int nowSharePlayer = 0;
  std::vector<std::u16string> punctuationList;
  Toggle* musicTog = nullptr;
  PlayerBoard player1_;
  PlayerBoard player2_;

  void ReportState(StateReport& report) const override;

  // The board fields under their board-prefixed names.
  Ref<ItemSlotController>& myPlayer1_Slot1() { return player1_.Slot1; }
  Ref<ItemSlotController>& myPlayer1_Slot2() { return player1_.Slot2; }
  Ref<ItemSlotController>& myPlayer2_Slot1() { return player2_.Slot1; }
  Ref<ItemSlotController>& myPlayer2_Slot2() { return player2_.Slot2; }
  bool& isPlayer1Wrong() { return player1_.isWrong; }
  bool& isPlayer2Wrong() { return player2_.isWrong; }

  GameController();
  ~GameController() override;
  void Awake() override;
  void Start() override;
  void Update() override;

  // --- handlers of the screen's controls
  void OnWait();
  void OnStart();
  // The second Ready starts the count; the race and both boards start when it ends.
  void OnStart2(Button* btn);
  void OnMenu();
  void OnMusic();
  // The in-game menu's "back to menu": asks first while a game is under way.
  void OnLeaveGame();
  // The question's answer: leave (Tomenu) or keep playing (the question goes).
  void OnLeaveAnswer(bool leave);
  // From the waiting card (one player) or the Ready cards (two): back to the menu's level choice.
  void OnBackToLevel();
  void Tomenu();
  // A tap on no slot of board b: drops its pending selection.
  void ClearSelection(PlayerBoard& b);
  // Escape or a phone's back button: the in-game menu during play, the way back on the result.
  void OnBackKey() override;
  // The window or page went out of sight: a game under way is paused (the in-game menu opens),
  // so time away neither counts on the clock nor leaves the boards in view.
  void OnOutOfSight() override;
  // Tiles and slots.
  void OnSelect(ItemSlotController* item);
  void OnCheck(ItemSlotController* item);
  // A hint for board b: one right tile of the current part goes into its slot, or, when
  // that move would finish the part, the slot flashes instead. Either way the board's time
  // gains kHintPenaltySeconds and the hint is counted.
  void OnHint(PlayerBoard& b);
  // The time the clock shows: the game's time and, with one player, the hints' seconds.
  float ClockTime() const;
  // Results and sharing.
  void OnEnd();
  void OnShare();
  void OnCancelShare();
  void OnFinishShare();
  void OnFinishShare2();
  void OnRetryShare();
  void OnCopyResult();
  // The result card's "Play again": a fresh game of the same poem(s), level and players.
  void OnPlayAgain();
  // The result card's "Next poem": a fresh game of the poem after this one in the theme
  // (the first after the last), at the same level with the same players; with one poem
  // each, each player goes on to the poem after their own.
  void OnNextPoem();
  bool CheckPlayerRecord(int playerNo, const ::pt::Record& r);
  // The leaderboard board's result r is ranked and qualified on (unset while unknown): the
  // board's own, with the other player's result put in when both go to the same board (one
  // poem, one level) and that one lands above r.
  std::optional<std::vector<::pt::Record>> RankingBoard(int board, const ::pt::Record& r) const;
  // A board's finished result as it would go up: its correct rate and whole seconds.
  static ::pt::Record ResultOf(const PlayerBoard& b);
  // The text of a board's OutcomeTxt as things stand.
  std::string OutcomeText(int board) const;
  // The number of poems in theme (0 for a theme the library does not hold).
  int PoemsInTheme(int theme) const;
  // The daily poem's result on the day's board, as DailyOutcomeTxt says it ("" for other games).
  std::string DailyOutcomeText() const;
  // The daily poem's own board (one player): read beside the poem's, and the result that takes
  // a place on it. A daily result is shared to both boards it qualifies for, under one name.
  struct DailyBoard {
    std::optional<std::vector<::pt::Record>> board;
    std::optional<::pt::Record> record;
    int replaceId = -1;
    bool asking = false;
    bool shared = false;
  };
  const DailyBoard& daily() const { return daily_; }

  // The board a slot belongs to (its answer or selection row), or null.
  PlayerBoard* BoardOf(const ItemSlotController* slot);
  // A finished board takes no further moves.
  bool IsOnFinishedBoard(const ItemSlotController* slot);
  // Tints a slot's frame and sets its second cue (outline weight, wrong mark).
  enum class SlotLook { Normal, Selected, Wrong };
  void SetSlotLook(ItemSlotController* slot, SlotLook look);

  // The part builders, exposed for tests and benchmarks; each does its whole work in
  // its first step and then waits one frame.
  Task LoadingPlayer1PoemContent();
  Task LoadingPlayer2PoemContent();
  // The selection-row orders of a level, read as SelectionSlots does.
  const std::vector<std::string>& LevelPatterns(int level) const;

 private:
  void Logic();
  void UIController();
  void ChangeCanvas();
  // Marks the panels whose fades come next (Panel::drawAhead): the waiting card or the
  // introduction while the poem loads, then the board and what it replaces.
  void MarkComingFades();
  // Ready pressed: the button takes no more presses and says so.
  void ShowReady(Button* btn);
  // Puts on (true) or takes off the look the introduction fades out with, every Ready pressed.
  void LookAllReady(bool on);
  std::vector<std::pair<Button*, std::string>> lookedReady_;  // what LookAllReady(true) changed
  bool lookedBackAway_ = false;  // LookAllReady(true) hid the introduction's Back
  bool loadingPoem_ = false;  // LoadingPoem is under way
  void FadeIn(Panel* p);
  void FadeOut(Panel* p);
  void LoadPoem();
  void GoTomenu();
  void GoToGame();
  // Leaves the result card for a new game scene, with the next poem(s) when next is set.
  void Replay(bool next);
  void PlaySound(int i);
  void StopSound();
  Task LoadingPoem();
  Task CallWebRecord(std::string one, std::string two, int level);
  Task CallDailyBoard(std::string date);
  bool IsDailyGame() const;
  void SetUpBoard(PlayerBoard& b);
  // Whether a board's poem has characters whose glyphs are still on their way (the site's).
  bool PoemGlyphsComing();
  Task LoadingPlayerPoemContent(PlayerBoard& b);
  void BuildPart(PlayerBoard& b);
  void ClearPart(PlayerBoard& b);

 public:
  // Spreads the part's answer slots (with their tiles) over lines again, after the board's
  // ansPerLine or ansSlotSpacing changed: a board laid out for another turn of the screen.
  void SpreadAnswerLines(PlayerBoard& b);

 private:
  Element* MakeTile(Element* slot, char16_t ch, int textNO, bool locked);
  void ShowSolved(PlayerBoard& b);
  Task FlashHint(PlayerBoard& b, ItemSlotController* slot);
  std::string WinReason(size_t winner) const;
  // The end of the count: the clock starts from 0 and both boards are built.
  void Go();
  // The share form's caption of board i: the player and the form's place in the game's shares.
  std::string SharePlayerText(int board) const;
  void WriteBoardResult(PlayerBoard& b, int& secs, int& percent);
  // Keeps the board's finished game on the device and says how it stands against the best.
  void KeepBoardGame(PlayerBoard& b, int secs, int percent);
  // Checks the board's typed name; an accepted one is stored in the board and its record.
  bool TakeName(PlayerBoard& b);
  void Upload(PlayerBoard& b);
  // Back on the result card once every qualifying board has been shared.
  void SharesDone();
  // Tests each board without a record against its leaderboard (the results step, and again
  // once a retried query answers).
  void QualifyBoards();
  void ShowOutcomes();
  bool webRecordRunning_ = false;
  DailyBoard daily_;
  bool IsEnglish() const;
};

}  // namespace pt
