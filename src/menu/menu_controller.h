#pragma once
// The menu scene's controller: its screens as states, one panel per state faded in and
// out on a change, Back and the pull-out menu, the settings, and the choice of players,
// theme, poem and level handed to the application controller.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/controller.h"
#include "poems/record.h"
#include "platform/fade.h"
#include "platform/ui.h"

namespace pt {

// The game's design fixes the screens' names and numbers (the lower-case poem too) and the name instate.
enum class MenuState : int {
  Wait = 0,
  Player = 1,
  MultiTheme = 2,
  Theme = 3,
  poem = 4,
  Level = 5,
  Loading = 6,
  RatingSelect = 7,
  Rating = 8,
  Setting = 9,
};

const char* MenuStateName(MenuState s);

class MenuController : public ComponentOf<MenuController> {
 public:
  static MenuController* instate;

  MenuState nowState = MenuState::Wait;
  MenuState oldState = MenuState::Wait;
  MenuState backState = MenuState::Wait;
  Lng lng = Lng::Chs;
  Element* lanBtn = nullptr;
  Element* backBtn = nullptr;
  Element* menuBtn = nullptr;
  std::array<Panel*, 9> myCanvs{};
  Animator* MenuAnim = nullptr;
  Element* LoadingObj = nullptr;
  Element* themeParent = nullptr;
  Element* themeObj = nullptr;
  Label* playerPoemTitleTxt = nullptr;
  Label* poemTitleTxt = nullptr;
  Element* poemParent = nullptr;
  Element* poemObj = nullptr;
  Element* ratingParent = nullptr;
  Element* ratingObj = nullptr;
  Element* ratingbtn = nullptr;
  Element* ratingEmptyObj = nullptr;  // the "no records yet" line of an empty leaderboard
  // The leaderboard: which poem and level it shows (may be absent), the poem on its level
  // choice (may be absent), and what shows when the query failed (may be absent).
  Label* ratingHeadTxt = nullptr;
  Label* ratingPoemTxt = nullptr;
  Element* ratingErrorObj = nullptr;
  // Says that both players choose again after a new theme was taken for player 2 (may be absent).
  Label* rechooseTxt = nullptr;
  Toggle* MusicStatetog = nullptr;
  std::optional<std::vector<std::string>> poemName;
  std::optional<std::vector<std::string>> themeName;
  std::optional<std::vector<std::string>> themeName_Eng;
  bool isMenu = false;
  bool isloading = false;
  bool isMultiTheme = false;
  int player = 0;
  int theme = 0;
  int nowPlayerSelect = 0;
  bool isback = false;
  std::array<std::string, 2> pName{"玩家", "Player"};
  std::array<std::string, 2> pNoOne{"一", "1"};
  std::array<std::string, 2> pNoTwo{"二", "2"};
  std::vector<Label*> themeNameTextList;
  std::optional<std::vector<Record>> ratingList;
  // The screen the leaderboard was opened from, where Back from its level choice leads.
  MenuState ratingBackState = MenuState::Wait;
  // The poem the leaderboard shows: taken from the last choice when it opens, or chosen for
  // it from the theme and poem lists (which then leave the game's choices alone).
  int ratingTheme = 0;
  int ratingPoemNo = 0;
  int ratingLevel = 0;
  bool isRatingPick = false;  // the theme and poem lists choose the leaderboard's poem
  bool ratingFailed = false;  // the last query did not reach the service
  // The leaderboard shows the daily board of ratingDate (today's poem and level) instead of a poem's.
  bool ratingDaily = false;
  std::string ratingDate;
  std::string ratingDailyTitle;
  // Two players, one poem each: player 2 took a theme other than player 1's, so both
  // choose again in it (player 1's poem number meant a poem of the other theme).
  bool isRechoosing = false;
  std::array<std::string, 2> rechooseText{"換了主題：兩位玩家都在此主題重新選詩",
                                          "New theme: both players choose again here"};

  ~MenuController() override;
  void Awake() override;
  void Start() override;
  void Update() override { UIController(); }
  // Escape or a phone's back key: closes what lies over the screens (the quit question,
  // "How to play", "My records", the pull-out menu), asks whether to quit on the title
  // screen, else does what the visible Back button does, and nothing while it is hidden.
  void OnBackKey() override;
  // Back is offered (the Back button shows) in this state.
  bool BackAllowed() const { return nowState != MenuState::Wait && !isloading; }
  void ReportState(StateReport& report) const override;
  void RemapReferences(const CloneMap&) override {}

  // Screens and settings.
  void OnBack();
  void OnMenu();
  void OnSetting();
  void OnMusic();
  void OnChangeMusic();
  void OnChangeLanguage();
  void CallInfo();
  void PlaySound();

  // Choosing.
  void OnStart();
  void OnPlayer(int num);
  void OnMultiTheme(int num);
  void OnTheme(int num);
  // "Today's poem" on the title screen: the day's poem for one player, straight away.
  void OnToday();
  Label* streakTxt = nullptr;  // the daily streak on the title screen (may be absent)
  class MyRecordsController* myRecords = nullptr;  // the "My records" screen (may be absent)
  // "How to play" from the pull-out menu: the how-to card over the menu until tapped (may be absent).
  Element* howToPanel = nullptr;
  void OnHowTo();
  void CloseHowTo();
  bool HowToOpen() const { return howToPanel && howToPanel->shown(); }
  // Back on the title screen asks whether to quit, where the program can end itself (may be absent).
  Element* quitAsk = nullptr;
  bool QuitAskOpen() const { return quitAsk && quitAsk->shown(); }
  // The question's answer: end the program, or stay on the title screen.
  void OnQuitAnswer(bool quit);
  class PoemCardController* poemCard = nullptr;    // a solved poem to read (may be absent)
  // The read button of a solved poem's row: poem num of the theme shown, on the poem card,
  // leaving the lists and the choices as they are.
  void OnReadPoem(int num);
  // The device's progress on the theme rows (poems solved) and the poem rows (levels
  // solved, best time), in the language now shown.
  void ShowProgress();

  void OnPoem(int num);
  void OnLevel(int num);
  void LoadTheme();
  void RenewThemeBtnText();
  void LoadPoem();
  void GotoGame();

  // The leaderboard screen.
  void OnRatingSelect();
  void OnRating(int num);
  // The leaderboard's "another poem": the theme and poem lists choose the poem it shows.
  void OnRatingPoem();
  // Asks the service again for the leaderboard shown.
  void OnRatingRetry();
  // "Today's board": the daily board of today's poem and level, in the leaderboard's rows.
  void OnRatingToday();

  // True while a poem-list build runs.
  bool poemListBuilding() const { return poemBuild_ != finishedBuild_; }

 private:
  void UIController();
  void ChangeCanvas();
  void FadeIn(Panel* panel);
  void FadeOut(Panel* panel);
  Task LoadingPoem(uint64_t build);
  Task LoadRating(int num, uint64_t query);
  std::string RatingTitle() const;
  void ShowRatingHead();
  void EndRatingPick();
  void SetThemeLabels(const std::vector<std::string>& names);
  void ToTop(Element* container);
  void Localise();

  uint64_t poemBuild_ = 0;      // the current build; an older one ends at its next step
  uint64_t finishedBuild_ = 0;  // the last build that ran to its end
  uint64_t ratingQuery_ = 0;    // the current leaderboard query; an older one ends at its next step
};

// A leaderboard row's four labels.
class RatingObjController : public ComponentOf<RatingObjController> {
 public:
  Label* noTxt = nullptr;
  Label* NameTxt = nullptr;
  Label* TitleTxt = nullptr;
  Label* TimeTxt = nullptr;
  Label* MineTxt = nullptr;  // marks a row shared from this device (may be absent)
  Color mineClr{0, 0, 0, 0};  // the card's tint on such a row; clear keeps the template's
  bool isMine = false;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(MineTxt);
    m.Remap(noTxt);
    m.Remap(NameTxt);
    m.Remap(TitleTxt);
    m.Remap(TimeTxt);
  }
};

class ThemeBtnController : public ComponentOf<ThemeBtnController> {
 public:
  int themeNo = 0;
  Label* progress = nullptr;  // how many of its poems are solved (may be absent)
  void RemapReferences(const CloneMap& m) override { m.Remap(progress); }
  void OnTheme();
  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override { OnTheme(); }
};

class PoemBtnController : public ComponentOf<PoemBtnController> {
 public:
  int poemNo = 0;
  std::string title;
  Label* progress = nullptr;  // the levels solved and the best time (may be absent)
  Element* readBtn = nullptr;  // shown once the poem is solved (may be absent)
  Label* titleTxt = nullptr;   // narrowed beside the read button (may be absent)
  void RemapReferences(const CloneMap& m) override {
    m.Remap(progress);
    m.Remap(readBtn);
    m.Remap(titleTxt);
  }
  void OnPoem();
  // The row's marks from the records: progress text, and the read button once solved.
  void ShowProgress(const RecordBook& records, bool eng);
  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override { OnPoem(); }
};

// The read button on a poem's row. A press on it is its own: the row under it is not chosen.
class PoemReadBtnController : public ComponentOf<PoemReadBtnController> {
 public:
  PoemBtnController* row = nullptr;
  void RemapReferences(const CloneMap& m) override { m.Remap(row); }
  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override;
};

}  // namespace pt
