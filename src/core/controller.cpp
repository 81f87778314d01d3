/*
 * Holds the player's settings and choices in one object that outlives the scenes, and takes
 * finished games and shares to storage and the service. Awake restores preferences, texts, records
 * and unsent shares; Start then splits the texts into the poem tables and sends what was left
 * over. A share passes through Queue, StartSending and SendingShare, and one that fails waits for
 * RetryingLater, which begins the round again. The share's key ties these together: statuses_,
 * shares_ and inFlight_ are all looked up by it.
 */
#include "core/controller.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/audio_controller.h"
#include "core/settings.h"
#include "poems/poem_library.h"
#include "menu/menu_controller.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/state_report.h"

namespace pt {

Controller* Controller::instate = nullptr;

namespace {
constexpr const char* kShareStore = "shares";
constexpr const char* kNameStore = "name";
constexpr const char* kOwnStore = "own";
constexpr double kFirstRetrySeconds = 15;
constexpr double kLastRetrySeconds = 120;
}  // namespace

// The setting wins over the system's language. Only the first two letters count, and the next
// character must not be a letter: "zh-Hant-TW" and "zh" give Chinese, while "zho" and
// "en_US.UTF-8" give English.
Lng FirstRunLanguage(const std::string& setting, const std::string& systemLanguage) {
  if (setting == "eng") return Lng::Eng;
  if (setting == "chs" || systemLanguage.empty() || systemLanguage == "C" || systemLanguage == "POSIX") return Lng::Chs;
  const std::string code = systemLanguage.substr(0, 2);
  const bool chinese = (code == "zh" || code == "ZH") && (systemLanguage.size() == 2 || !std::isalpha(static_cast<unsigned char>(systemLanguage[2])));
  return chinese ? Lng::Chs : Lng::Eng;
}

Controller::~Controller() {
  // A duplicate destroyed by Awake must not clear the pointer to the controller that stays.
  if (instate == this) instate = nullptr;
}

void Controller::Awake() {
  if (instate && instate != this) {
    // Re-entering the first scene: the controller that exists keeps its state.
    engine().Destroy(element());
    return;
  }
  instate = this;
  engine().MarkSurvivor(element());

  Prefs& prefs = *engine().services().prefs;
  if (prefs.HasKey("Music")) {
    // A stored value other than 1 means off; only a missing key turns music on.
    isMusic = prefs.GetInt("Music") == 1;
  } else {
    isMusic = true;
    prefs.SetInt("Music", 1);
  }
  if (prefs.HasKey("Lng")) {
    lng = static_cast<Lng>(prefs.GetInt("Lng"));
  } else {
    // Asked only while no "Lng" is stored. The answer is written below, so a later change of the
    // system's language does not change the game's.
    lng = FirstRunLanguage(AppSettings::Current().firstLanguage, engine().services().systemLanguage);
    engine().Log("first run: language " + std::string(lng == Lng::Eng ? "English" : "Chinese") + " (system language \"" +
                 engine().services().systemLanguage + "\")");
    prefs.SetInt("Lng", static_cast<int>(lng));
  }
  isPinyin = prefs.HasKey("Pinyin") && prefs.GetInt("Pinyin") == 1;
  // Only reads the raw texts; LoadingData splits them into tables once Start runs.
  LoadTextData();

  // The start time in milliseconds, so keys made in this run differ from those of shares still
  // queued from an earlier one. It must be set before NewGameKey, which builds on it.
  runKey_ = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  NewGameKey();
  if (TextStore* store = engine().services().store) {
    if (std::optional<std::string> name = store->Read(kNameStore)) lastPlayerName_ = *name;
    records_ = LoadRecordBook(*store, engine().services().log);
    // Lines that do not read are passed over without a log entry here, unlike those of the waiting
    // shares below.
    if (std::optional<std::string> text = store->Read(kOwnStore)) own_ = ShareQueue::Read(*text, nullptr);
    if (std::optional<std::string> text = store->Read(kShareStore)) {
      std::vector<std::string> problems;
      shares_ = ShareQueue::Read(*text, &problems);
      for (const std::string& p : problems) engine().Log("shares: " + p);
      if (!shares_.empty()) engine().Log("shares: " + std::to_string(shares_.shares().size()) + " waiting to be sent");
    }
  }
}

CivilDate Controller::Today() const {
  if (todayOverride) return *todayOverride;
  return LocalDate(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Needs only the poem names, and builds the catalogue anew from a copy of them on each call. The
// date goes back with the pick, so a caller keeps the day the poem was chosen for even if midnight
// passes.
std::optional<Controller::DailyGame> Controller::TodaysPoem() const {
  if (!poemName) return std::nullopt;
  LibraryTables tables;
  tables.poemName = poemName;
  const std::vector<CataloguePoem> catalogue = DailyCatalogue(tables);
  const CivilDate today = Today();
  const std::optional<DailyPick> pick = PickDaily(today, catalogue.size());
  if (!pick) return std::nullopt;
  return DailyGame{today, catalogue[pick->index], pick->level};
}

bool Controller::StartDaily() {
  const std::optional<DailyGame> d = TodaysPoem();
  if (!d) return false;
  // Must come before isDaily is set, because ChooseGame clears it.
  ChooseGame(GameChoice{"Game", d->poem.theme, d->poem.poemNo, d->level, false, 0});
  isDaily = true;
  // Fixed here for the whole game: KeepGame and ShareDaily use this date and not the clock.
  dailyDate_ = d->date;
  engine().Log("daily poem " + FormatCivilDate(d->date) + ": " + d->poem.title + " level " + std::to_string(d->level));
  ToGame();
  return true;
}

std::optional<GameRecord> Controller::KeepGame(GameRecord game) {
  // The daily poem counts for the day it was started on, even when it ends past midnight.
  game.date = FormatCivilDate(game.daily ? dailyDate_ : Today());
  // Looked up before the game is added; afterwards the result could be the new game itself.
  std::optional<GameRecord> before = records_.Best(game.poem, game.level);
  if (TextStore* store = engine().services().store)
    AddGameRecord(records_, std::move(game), *store, engine().services().log);
  else
    records_.Add(std::move(game));
  return before;
}

void Controller::Start() {
  StartTask(LoadingData());
  // Shares read from the store in Awake get their first try of this run here.
  SendWaiting();
  // AudioController starts its music in Awake without asking the switch, so a stored "off" is
  // applied here.
  if (!isMusic && AudioController::instate) AudioController::instate->StopMusic();
}

// Moves over only the tables that SplitLibrary filled, so one that is missing leaves its member as
// it was. The menu is told last, when the names are in place.
Task Controller::LoadingData() {
  JoinedLibrary joined{themeData, themeData_Eng, poemData, poemContentData};
  LibraryTables tables = SplitLibrary(joined);
  if (tables.themeName) themeName = std::move(tables.themeName);
  if (tables.themeName_Eng) themeName_Eng = std::move(tables.themeName_Eng);
  if (tables.poemName) poemName = std::move(tables.poemName);
  if (tables.poemContent) poemContent = std::move(tables.poemContent);
  if (MenuController::instate) MenuController::instate->LoadTheme();
  co_await NextFrame{};
}

void Controller::LoadTextData() {
  Resources& res = *engine().services().resources;
  // The pt:: is needed: inside the class the plain name means this method, not the free function.
  JoinedLibrary lib = pt::LoadTextData([&res](const std::string& name) { return res.LoadText(name); },
                                       [this](const std::string& line) { engine().Log(line); });
  themeData = std::move(lib.themeData);
  themeData_Eng = std::move(lib.themeData_Eng);
  poemData = std::move(lib.poemData);
  poemContentData = std::move(lib.poemContentData);
}

void Controller::ToGame() {
  isgame = true;
  // A fresh key for each entry lets a replay with the same choices be shared again. After
  // ChooseGame the counter has moved twice, so game numbers are unique but can skip.
  NewGameKey();
  // A player count of 0, the initial value, also opens the one-player scene.
  engine().LoadScene(player < 2 ? "Game" : "GameMultiPlay");
}

// Leaves player2_PoemNo alone unless both players have a poem of their own, so read it only
// together with isMultiTheme.
void Controller::ChooseGame(const GameChoice& g) {
  NewGameKey();
  isDaily = false;
  player = g.twoPlayers() ? 2 : 1;
  theme = g.theme;
  level = g.level;
  player1_PoemNo = g.poem;
  isMultiTheme = g.twoPlayers() && g.multiTheme;
  if (isMultiTheme) player2_PoemNo = g.poem2;
}

void Controller::Tomenu() {
  isDaily = false;
  engine().LoadScene("Menu");
}

void Controller::SetMusic() {
  // AudioController keeps its own copy of the switch for effects, which follows at its next
  // Update.
  isMusic = !isMusic;
  Prefs& prefs = *engine().services().prefs;
  if (isMusic) {
    prefs.SetInt("Music", 1);
    if (AudioController::instate) AudioController::instate->PlayMusic();
  } else {
    prefs.SetInt("Music", 0);
    if (AudioController::instate) AudioController::instate->StopMusic();
  }
}

// For the second game of a run started at 1700000000000 this gives "1700000000000-2"; its boards
// add "-0" or "-1" and its daily share "-daily".
void Controller::NewGameKey() { gameKey_ = runKey_ + "-" + std::to_string(++games_); }

// Each call gets a new number, as in "-u1" and "-u2", so the same record can be uploaded twice.
// The "u" keeps these keys apart from the game keys.
void Controller::SaveRecord(const std::string& poem, const Record& r) {
  Queue(PendingShare{runKey_ + "-u" + std::to_string(++uploads_), poem, r});
}

bool Controller::ShareRecord(int board, const std::string& poem, const Record& r) {
  // The key names the game and board but not the record, so a second share is turned down even
  // with another name or result.
  if (!Queue(PendingShare{BoardKey(board), poem, r})) {
    engine().Log("share: board " + std::to_string(board + 1) + " of this game is shared already; not sent again");
    return false;
  }
  RememberName(r.playerName);
  return true;
}

void Controller::RememberName(const std::string& name) {
  lastPlayerName_ = name;
  if (TextStore* store = engine().services().store) store->Write(kNameStore, lastPlayerName_);
}

bool Controller::ShareDaily(const std::string& poem, const Record& r) {
  // The date makes this a daily share: SendingShare picks the upload path by whether it is empty.
  if (!Queue(PendingShare{DailyKey(), poem, r, FormatCivilDate(dailyDate_)})) {
    engine().Log("share: the daily board's share of this game is sent already; not sent again");
    return false;
  }
  RememberName(r.playerName);
  return true;
}

ShareStatus Controller::DailyShareStatus() const {
  // A game whose daily poem was not shared has no entry and reads as None. NewGameKey changes the
  // key, so a new game starts from None too.
  auto it = statuses_.find(DailyKey());
  return it == statuses_.end() ? ShareStatus{} : it->second;
}

bool Controller::Queue(PendingShare share) {
  // Copied out first, because share is moved into the queue before the key is last used.
  const std::string key = share.key;
  // statuses_ keeps its entries after a share has left the queue, so one already sent or refused
  // in this run is still found and not queued again.
  if (statuses_.count(key) || shares_.Find(key)) return false;
  if (share.record.id >= 0) engine().Log("upload: id " + std::to_string(share.record.id));
  std::optional<PendingShare> dropped;
  shares_.Add(std::move(share), &dropped);
  if (dropped)
    engine().Log("shares: the queue is full; the oldest (" + dropped->record.playerName + " on " + dropped->poem +
                 ") is given up");
  // Stored before the request starts, so a share whose sending is cut off by the end of the run is
  // read back at the next start.
  StoreShares();
  statuses_[key] = ShareStatus{ShareState::Sending, {}};
  StartSending(key);
  return true;
}

void Controller::StoreShares() {
  if (TextStore* store = engine().services().store) store->Write(kShareStore, shares_.Write());
}

ShareStatus Controller::ShareStatusOf(int board) const {
  auto it = statuses_.find(BoardKey(board));
  return it == statuses_.end() ? ShareStatus{} : it->second;
}

// Matches by values against the shares the service accepted, not those still waiting. An empty
// date marks an ordinary share, so a daily share with equal values does not count here.
bool Controller::IsOwnRecord(const std::string& poem, int levelNo, const Record& r) const {
  for (const PendingShare& s : own_.shares())
    if (s.date.empty() && s.poem == poem && s.record.level == levelNo && s.record.playerName == r.playerName &&
        s.record.time == r.time && s.record.score == r.score)
      return true;
  return false;
}

bool Controller::IsOwnDailyRecord(const std::string& date, const Record& r) const {
  for (const PendingShare& s : own_.shares())
    if (!s.date.empty() && s.date == date && s.record.playerName == r.playerName && s.record.time == r.time &&
        s.record.score == r.score)
      return true;
  return false;
}

// Shows every queued share as being sent at once. If RetryingLater is waiting it is only woken,
// and sends them itself; otherwise they are started here. Shares already on their way are passed
// over by StartSending.
void Controller::RetryShares() {
  for (const PendingShare& s : shares_.shares()) statuses_[s.key] = ShareStatus{ShareState::Sending, {}};
  if (retryScheduled_)
    retryNow_ = true;
  else
    SendWaiting();
}

void Controller::SendWaiting() {
  for (const PendingShare& s : shares_.shares()) StartSending(s.key);
}

void Controller::StartSending(const std::string& key) {
  if (!inFlight_.insert(key).second) return;  // one request at a time for a share
  StartTask(SendingShare(key));
}

namespace {
// A refusal that sending again cannot change (a 4xx other than time-out and rate limit).
bool FinalRefusal(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }
}  // namespace

// The key is taken by value because the coroutine needs it after it has been suspended, when the
// caller's string may be gone.
Task Controller::SendingShare(std::string key) {
  const PendingShare* queued = shares_.Find(key);
  // The queue can change while the request runs, for instance when a full queue drops its oldest
  // share. The pointer is therefore used only before the first wait, and the copy after it.
  const std::optional<PendingShare> queued_copy = queued ? std::optional<PendingShare>(*queued) : std::nullopt;
  HttpClient* http = engine().services().http;
  HttpRequest request;  // an empty one counts as failed
  if (queued && http) {
    statuses_[key] = ShareStatus{ShareState::Sending, {}};
    request = queued->date.empty()
                  ? http->Post(ServiceUrl(kRecordUploadPath), RecordUpload(queued->poem, queued->record))
                  : http->Post(ServiceUrl(kDailyUploadPath), DailyRecordUpload(queued->date, queued->poem, queued->record));
  }
  while (!request.done()) co_await NextFrame{};
  // Must be cleared before any retry, or StartSending would take the share for one still on its
  // way and skip it.
  inFlight_.erase(key);
  engine().Log("upload reply: " + (request.ok() ? request.text() : "error: " + request.error()));
  if (request.ok() || FinalRefusal(request.status())) {
    if (request.ok() && queued_copy) {
      // Kept so that IsOwnRecord and IsOwnDailyRecord can find the row later, also in other runs
      // when there is a store.
      own_.Add(*queued_copy);
      if (TextStore* store = engine().services().store) store->Write(kOwnStore, own_.Write());
    }
    shares_.Remove(key);
    StoreShares();
    statuses_[key] = request.ok() ? ShareStatus{ShareState::Sent, {}} : ShareStatus{ShareState::Refused, request.error()};
    // A final answer, even a refusal, shows that the service responds, so the next failure waits
    // 15 s again.
    retryWait_ = kFirstRetrySeconds;
  } else if (shares_.Find(key)) {
    // Not reached, or the service could not store it now: kept, and sent again later.
    statuses_[key] = ShareStatus{ShareState::Waiting, {}};
    // One timer serves all waiting shares; several failures together do not start several retries.
    if (!retryScheduled_) StartTask(RetryingLater());
  }
  co_await NextFrame{};
}

Task Controller::RetryingLater() {
  retryScheduled_ = true;
  retryNow_ = false;
  engine().Log("shares: " + std::to_string(shares_.shares().size()) + " kept on the device; next try in " +
               std::to_string(static_cast<int>(retryWait_)) + " s");
  // With repeated failures the waits are 15, 30, 60, 120 and then 120 s again.
  const double due = engine().time() + retryWait_;
  co_await WaitUntil{[this, due] { return retryNow_ || engine().time() >= due; }};
  // Cleared before SendWaiting, so that a share failing again can schedule the next try. The wait
  // is doubled before it for the same reason.
  retryScheduled_ = false;
  retryNow_ = false;
  retryWait_ = std::min(retryWait_ * 2, kLastRetrySeconds);
  SendWaiting();
}

void Controller::ReportState(StateReport& report) const {
  report.Section("Controller")
      .Add("lng", lng == Lng::Eng ? "Eng" : "Chs")
      .Add("player", player)
      .Add("theme", theme)
      .Add("level", level)
      .Add("player1_PoemNo", player1_PoemNo)
      .Add("player2_PoemNo", player2_PoemNo)
      .Add("isMultiTheme", isMultiTheme)
      .Add("isgame", isgame)
      .Add("isDaily", isDaily)
      .Add("dailyStreak", records_.Streak(Today()).current)
      .Add("gamesKept", static_cast<int>(records_.games().size()))
      .Add("isMusic", isMusic)
      .Add("isPinyin", isPinyin)
      .Add("libraryLoaded", poemName.has_value() && poemContent.has_value())
      .Add("waitingShares", static_cast<int>(shares_.shares().size()))
      .Add("lastPlayerName", lastPlayerName_);
}

// Stores lng as it stands; the caller sets the field first.
void Controller::SetLng() { engine().services().prefs->SetInt("Lng", static_cast<int>(lng)); }

void Controller::SetPinyin(bool on) {
  isPinyin = on;
  engine().services().prefs->SetInt("Pinyin", on ? 1 : 0);
}

// Parsed once and then kept, so the returned reference to the table stays valid while the
// controller lives.
const PinyinTable& Controller::Pinyin() {
  if (!pinyin_) {
    std::optional<std::string> text;
    if (Resources* res = engine().services().resources) text = res->LoadBytes("pinyin.tsv");
    if (!text) {
      // The browser fetches the file after the first frame: a miss is not kept, so a later
      // card reads the file once it is there.
      if (!pinyinMissSaid_) engine().Log("reading aid: pinyin.tsv is missing, the poem card shows no pinyin");
      pinyinMissSaid_ = true;
      // Static, because the caller gets a reference that must outlive this call.
      static const PinyinTable kNone;
      return kNone;
    }
    pinyin_ = PinyinTable::Parse(*text);
    if (pinyin_->badLines > 0)
      engine().Log("reading aid: " + std::to_string(pinyin_->badLines) + " lines of pinyin.tsv do not read");
  }
  return *pinyin_;
}

}  // namespace pt
