#pragma once
// The one long-lived controller: settings, the player's choices, the poem library and
// the switches between the menu and the game scenes. It survives every scene change.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_choice.h"
#include "core/records.h"
#include "online/share_queue.h"
#include "platform/element.h"
#include "poems/pinyin.h"
#include "poems/record.h"

namespace pt {

enum class Lng : int { Chs = 0, Eng = 1 };

// The language of a first run, from the first_language setting and the system's language
// ("zh-Hant-TW", "en_US.UTF-8"): Chinese for a Chinese locale and when the system names none.
Lng FirstRunLanguage(const std::string& setting, const std::string& systemLanguage);

// Where a share stands: being sent, stored by the service, kept on the device until the
// service answers again, or refused by the service (which says why).
enum class ShareState { None, Sending, Sent, Waiting, Refused };
struct ShareStatus {
  ShareState state = ShareState::None;
  std::string reason;  // the service's words for a refusal
};

// The game's design fixes the names instate, isgame and Tomenu, and the fields' order and access.
class Controller : public ComponentOf<Controller> {
 public:
  static Controller* instate;

  Lng lng = Lng::Chs;  // the initial language until "Lng" is stored
  int player = 0;
  int theme = 0;
  int level = 0;
  int player1_PoemNo = 0;
  int player2_PoemNo = 0;
  bool isMultiTheme = false;
  bool isgame = false;
  // The game was left from its waiting card: the next menu opens at the level choice.
  bool returnToLevel = false;

 private:
  std::string themeData;
  std::string themeData_Eng;
  std::string poemData;
  std::string poemContentData;

 public:
  // Unset until the controller's first frame.
  std::optional<std::vector<std::string>> poemName;
  std::optional<std::vector<std::string>> themeName;
  std::optional<std::vector<std::string>> themeName_Eng;
  std::optional<std::vector<std::string>> poemContent;
  bool isMusic = false;
  // The poem card's reading aid (pinyin over the characters), kept as "Pinyin" in the prefs.
  bool isPinyin = false;

  ~Controller() override;
  void Awake() override;
  void Start() override;

  void ReportState(StateReport& report) const override;

  void ToGame();
  // Writes a whole game's choices at once, as the menu leaves them one by one: for starts
  // that skip the menu (the command line, tests, benchmarks).
  void ChooseGame(const GameChoice& g);
  void Tomenu();
  void SetMusic();
  void SetLng();
  void SetPinyin(bool on);
  // The reading aid's table (assets/pinyin.tsv), read the first time it is asked for; empty
  // while the file is missing (the log says so once), and read when asked again after it came.
  const PinyinTable& Pinyin();
  bool HasPinyin() const { return pinyin_.has_value(); }
  // Starts the upload of r for the poem titled poem as a task of this controller, so it
  // goes on after the game scene is gone; returns at once.
  void SaveRecord(const std::string& poem, const Record& r);
  // The game's share of board (0 or 1) of the game now played: kept on the device and sent
  // until the service has it. False, and nothing sent, for a second share of the same board.
  bool ShareRecord(int board, const std::string& poem, const Record& r);
  ShareStatus ShareStatusOf(int board) const;
  // The share of the daily poem now played to that date's daily board: kept and sent like the
  // others, once. False, and nothing sent, for a second one in the same game.
  bool ShareDaily(const std::string& poem, const Record& r);
  ShareStatus DailyShareStatus() const;
  // The date of the daily poem now played (or last played), "YYYY-MM-DD".
  std::string DailyDate() const { return FormatCivilDate(dailyDate_); }
  // Sends the shares kept on the device now instead of at the next retry.
  void RetryShares();
  const ShareQueue& waitingShares() const { return shares_; }
  // A row of a leaderboard that a share from this device put there.
  bool IsOwnRecord(const std::string& poem, int levelNo, const Record& r) const;
  // A row of the daily board of date that a share from this device put there.
  bool IsOwnDailyRecord(const std::string& date, const Record& r) const;
  // The last name a share went up under, offered on the next share panel.
  const std::string& lastPlayerName() const { return lastPlayerName_; }

  // The games finished on this device.
  const RecordBook& records() const { return records_; }
  // Keeps a finished game (its date is set to today's); returns the best game of its poem
  // and level before it.
  std::optional<GameRecord> KeepGame(GameRecord game);
  // The player's local date; tests set todayOverride.
  CivilDate Today() const;
  std::optional<CivilDate> todayOverride;
  // The game now played is the day's daily poem, started from "Today's poem".
  bool isDaily = false;
  // The day's poem and level; nullopt before the library is loaded or when it is empty.
  struct DailyGame {
    CivilDate date;
    CataloguePoem poem;
    int level = 0;
  };
  std::optional<DailyGame> TodaysPoem() const;
  // Starts today's poem for one player; false (nothing changes) when there is none.
  bool StartDaily();
  DailyStreak Streak() const { return records_.Streak(Today()); }

 private:
  Task LoadingData();
  void LoadTextData();
  // Queues a share and wakes the sender; false when its key is queued already.
  bool Queue(PendingShare share);
  void StoreShares();
  // The name a share went up under, offered again next time.
  void RememberName(const std::string& name);
  void NewGameKey();
  std::string BoardKey(int board) const { return gameKey_ + "-" + std::to_string(board); }
  std::string DailyKey() const { return gameKey_ + "-daily"; }
  // Sends every queued share that is not on its way already.
  void SendWaiting();
  void StartSending(const std::string& key);
  // One share's request; a share the service did not take waits for the next try.
  Task SendingShare(std::string key);
  // The next try, after 15 s (doubling up to 2 min while the service stays away) or at once
  // on RetryShares.
  Task RetryingLater();

  ShareQueue shares_;
  RecordBook records_;
  std::optional<PinyinTable> pinyin_;
  bool pinyinMissSaid_ = false;
  CivilDate dailyDate_;  // the date of the daily poem now played
  std::map<std::string, ShareStatus> statuses_;  // by share key, this run's
  std::string lastPlayerName_;
  ShareQueue own_;  // the shares the service took from this device, newest last
  std::string runKey_;   // tells this run's shares from other runs'
  int games_ = 0;        // games begun in this run
  std::string gameKey_;  // the game now played
  int uploads_ = 0;      // shares made through SaveRecord
  std::set<std::string> inFlight_;  // keys of the shares whose request runs
  bool retryScheduled_ = false;
  bool retryNow_ = false;
  double retryWait_ = 15;
};

}  // namespace pt
