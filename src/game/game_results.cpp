// The game controller's results: the result texts, the leaderboard query, the records
// that qualify, the winner of two players and the sharing of a result.
#include "game/game_controller.h"

#include "core/audio_controller.h"
#include "core/controller.h"
#include "core/result_text.h"
#include "game/game_text.h"
#include "game/hints.h"
#include "online/leaderboard.h"
#include "poems/name_filter.h"
#include "poems/poem_library.h"
#include "platform/engine.h"

namespace pt {

Task GameController::CallWebRecord(std::string one, std::string two, int level) {
  HttpClient* http = engine().services().http;
  player1_.scoreRecordList.reset();
  player2_.scoreRecordList.reset();
  if (!http) co_return;
  webRecordRunning_ = true;
  HttpRequest request = http->Post(ServiceUrl(kRecordQueryPath), RecordQuery(one, two, level));
  co_await Completion{request};
  webRecordRunning_ = false;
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
  // A query asked again from the result card: the boards that could not be ranked are now.
  if (nowState == GameState::Result) QualifyBoards();
}

std::optional<std::vector<::pt::Record>> GameController::RankingBoard(int board, const ::pt::Record& r) const {
  const PlayerBoard& b = board == 0 ? player1_ : player2_;
  const PlayerBoard& o = board == 0 ? player2_ : player1_;
  if (!b.scoreRecordList) return std::nullopt;
  // Player 1's share goes up first, so of two equal results player 1's is listed first.
  const bool otherAbove = o.Record && (Beats(*o.Record, r) || (board == 1 && !Beats(r, *o.Record)));
  const bool sameBoard = nowPlayer >= 2 && b.poemName && o.poemName == b.poemName;
  const ShareState otherShare = Controller::instate ? Controller::instate->ShareStatusOf(1 - board).state : ShareState::None;
  // Before this result is shared both are about to go up; once it is, the other counts only
  // when it went up (or is kept to be sent) too.
  const bool otherGoesUp = otherShare != ShareState::Refused && (o.shared || !b.shared);
  if (sameBoard && otherAbove && otherGoesUp) return BoardWith(*b.scoreRecordList, *o.Record);
  return b.scoreRecordList;
}

bool GameController::IsDailyGame() const {
  return nowPlayer == 1 && Controller::instate && Controller::instate->isDaily;
}

Task GameController::CallDailyBoard(std::string date) {
  HttpClient* http = engine().services().http;
  daily_.board.reset();
  if (!http) co_return;
  daily_.asking = true;
  HttpRequest request = http->Post(ServiceUrl(kDailyQueryPath), DailyBoardQuery(date));
  co_await Completion{request};
  daily_.asking = false;
  engine().Log("daily board " + date + ": " + (request.ok() ? request.text() : "error: " + request.error()));
  daily_.board = ReadDailyBoard(request);
  if (nowState == GameState::Result) QualifyBoards();
}

bool GameController::CheckPlayerRecord(int playerNo, const ::pt::Record& r) {
  PlayerBoard& b = playerNo == 0 ? player1_ : player2_;
  const std::optional<std::vector<::pt::Record>> board = RankingBoard(playerNo, r);
  if (!board) return false;
  int beats = -1;
  if (!QualifiesOnBoard(*board, r, &beats)) return false;
  if (beats >= 0) b.shareReplaceId = beats;
  return true;
}

::pt::Record GameController::ResultOf(const PlayerBoard& b) {
  ::pt::Record r;
  r.score = CorrectPercent(b.totalPoemPart, b.Wrong);
  r.time = static_cast<int>(b.gameTime);
  return r;
}

void GameController::WriteBoardResult(PlayerBoard& b, int& secs, int& percent) {
  secs = static_cast<int>(b.gameTime);
  percent = CorrectPercent(b.totalPoemPart, b.Wrong);
  SetText(b.ResultTimeTxt, ResultTimeText(secs));
  SetText(b.ShareTimeTxt, ResultTimeText(secs));
  SetText(b.CorrectTxt, std::to_string(percent) + "%");
  SetText(b.CorrectTxt_Share, std::to_string(percent) + "%");
  SetText(b.ResultHintsTxt, HintsUsedText(b.hintsUsed, b.hintPenalty, IsEnglish()));
  engine().Log("result: board=" + std::string(&b == &player1_ ? "1" : "2") + " time=" + ResultTimeText(secs) +
               " correct=" + std::to_string(percent) + "% hints=" + std::to_string(b.hintsUsed));
}

void GameController::KeepBoardGame(PlayerBoard& b, int secs, int percent) {
  Controller* c = Controller::instate;
  if (!c || !b.poemName) return;
  GameRecord g;
  g.poem = *b.poemName;
  g.theme = nowTheme;
  g.poemNo = b.PoemNo;
  g.level = nowLevel;
  g.time = secs;
  g.score = percent;
  g.hints = b.hintsUsed;
  g.daily = c->isDaily && nowPlayer < 2;
  const std::optional<GameRecord> before = c->KeepGame(g);
  SetText(b.BestTxt, BestResultText(before, g, IsEnglish()));
  SetText(b.StreakTxt, g.daily ? StreakText(c->Streak().current, IsEnglish()) : std::string());
  if (CopyResultBtn && &b == &player1_) CopyResultBtn->SetShown(g.daily);
}

void GameController::OnEnd() {
  StopSound();
  PlaySound(kEndSound);
  nowState = GameState::Result;
  // The play panel fades out as one picture; a solved mark still fading inside it would
  // change that picture, and have it drawn again, in every frame of the fade.
  for (PlayerBoard* b : {&player1_, &player2_})
    if (b->SolvedMark) b->SolvedMark->SetShown(false);
  int secs1 = 0, percent1 = 0;
  WriteBoardResult(player1_, secs1, percent1);
  if (nowPlayer < 1) return;
  KeepBoardGame(player1_, secs1, percent1);
  if (nowPlayer >= 2) {
    int secs2 = 0, percent2 = 0;
    WriteBoardResult(player2_, secs2, percent2);
    KeepBoardGame(player2_, secs2, percent2);
  }
  QualifyBoards();
  if (NextPoemBtn) NextPoemBtn->SetShown(PoemsInTheme(nowTheme) > 1);
  if (nowPlayer < 2) return;
  const size_t winner = player1_.gameTime > player2_.gameTime ? 1 : 0;
  const std::string winText = IsEnglish() ? playerName_eng[winner] + " Won!" : playerName[winner] + " 勝出!";
  SetText(WinTxt, winText);
  SetText(WinReasonTxt, WinReason(winner));
  if (player1_.WinnerMark) player1_.WinnerMark->SetShown(winner == 0);
  if (player2_.WinnerMark) player2_.WinnerMark->SetShown(winner == 1);
}

void GameController::QualifyBoards() {
  const int boards = nowPlayer >= 2 ? 2 : 1;
  // The better result first: on a board both go to, the other one is ranked below it.
  const bool secondFirst = boards == 2 && Beats(ResultOf(player2_), ResultOf(player1_));
  for (int k = 0; k < boards; ++k) {
    const int i = secondFirst ? 1 - k : k;
    PlayerBoard& b = i == 0 ? player1_ : player2_;
    if (b.Record) continue;
    const ::pt::Record r = ResultOf(b);
    const bool q = CheckPlayerRecord(i, r);
    engine().Log("record " + std::to_string(i + 1) + " qualifies: " + (q ? "true" : "false"));
    if (q) b.Record = r;
  }
  if (IsDailyGame() && daily_.board && !daily_.record) {
    const ::pt::Record r = ResultOf(player1_);
    const bool q = QualifiesOnBoard(*daily_.board, r, &daily_.replaceId);
    engine().Log(std::string("daily record qualifies: ") + (q ? "true" : "false"));
    if (q) daily_.record = r;
  }
  // The share flow starts with the first board that has a record to share.
  if (nowPlayer >= 2) nowSharePlayer = player1_.Record && !player1_.shared ? 0 : 1;
  const bool toShare = (player1_.Record && !player1_.shared) || (daily_.record && !daily_.shared) ||
                       (nowPlayer >= 2 && player2_.Record && !player2_.shared);
  if (ShareBtn) ShareBtn->SetShown(toShare);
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

std::string GameController::SharePlayerText(int board) const {
  // Board 1's form comes first when both have a result to share.
  const int of = (player1_.Record ? 1 : 0) + (player2_.Record ? 1 : 0);
  const int nth = board == 1 && player1_.Record ? 2 : 1;
  const size_t i = board == 0 ? 0 : 1;
  const bool eng = IsEnglish();
  const std::string name = eng ? playerName_eng[i] : playerName[i];
  if (of == 0) return name;
  const std::string place = std::to_string(nth) + "/" + std::to_string(of);
  return eng ? name + " · " + place : name + " " + place;
}

void GameController::OnShare() {
  PlaySound(kClickSound);
  nowState = GameState::Share;
  // The name shared last is offered again.
  const std::string& last = Controller::instate ? Controller::instate->lastPlayerName() : std::string();
  for (PlayerBoard* b : {&player1_, &player2_})
    if (b->nameInput && b->nameInput->text.empty() && !last.empty()) b->nameInput->text = last;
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
  if (&b == &player1_ && daily_.record) {
    daily_.record->playerName = name;
    daily_.record->id = daily_.replaceId;
    daily_.record->level = nowLevel;
  }
  return true;
}

void GameController::Upload(PlayerBoard& b) {
  // Only a board whose result qualified has a record to send, and it goes up once a game; the
  // daily poem's result goes to the day's board as well when it takes a place there.
  Controller* c = Controller::instate;
  if (b.Record && !b.shared) {
    b.shared = true;
    if (c) c->ShareRecord(&b == &player1_ ? 0 : 1, b.poemName.value_or(""), *b.Record);
  }
  if (&b == &player1_ && daily_.record && !daily_.shared) {
    daily_.shared = true;
    if (c) c->ShareDaily(b.poemName.value_or(""), *daily_.record);
  }
}

void GameController::SharesDone() {
  nowState = GameState::Result;
  if (ShareBtn) ShareBtn->SetShown(false);
}

// A confirm counts only on the open share panel: one that arrives while the panel fades
// out, after Enter, or from a second tap does nothing.
void GameController::OnFinishShare() {
  if (nowState != GameState::Share) return;
  PlaySound(kClickSound);
  if (nowPlayer < 1) {
    Tomenu();
    return;
  }
  if (!TakeName(player1_)) return;
  Upload(player1_);
  SharesDone();
}

void GameController::OnFinishShare2() {
  if (nowState != GameState::Share) return;
  PlaySound(kClickSound);
  if (nowSharePlayer != 0) {
    if (!TakeName(player2_)) return;
    Upload(player2_);
    SharesDone();
    return;
  }
  if (!TakeName(player1_)) return;
  Upload(player1_);
  if (!player2_.Record || player2_.shared) {
    SharesDone();
    return;
  }
  ++nowSharePlayer;
  // The name offered on both forms was player 1's: player 2 gives their own, so one Confirm
  // does not put both results under one name.
  if (player2_.nameInput && player2_.nameInput->text == player1_.Name) player2_.nameInput->text.clear();
}

void GameController::OnRetryShare() {
  PlaySound(kClickSound);
  if (Controller::instate) Controller::instate->RetryShares();
  // A leaderboard that could not be reached is asked again; the boards are ranked when it answers.
  const bool unranked = !player1_.scoreRecordList && !webRecordRunning_;
  if (unranked && player1_.poemName)
    StartTask(CallWebRecord(*player1_.poemName, player2_.poemName.value_or(*player1_.poemName), nowLevel));
  if (IsDailyGame() && !daily_.board && !daily_.asking) StartTask(CallDailyBoard(Controller::instate->DailyDate()));
}

void GameController::OnCopyResult() {
  PlaySound(kClickSound);
  Controller* c = Controller::instate;
  TextSharer* sharer = engine().services().sharer;
  if (!c || !sharer || c->records().games().empty()) return;
  const GameRecord& g = c->records().games().back();
  if (!g.daily) return;
  const bool ok = sharer->ShareText(DailyShareText(g.date, g.poem, g.time, g.score, player1_.partsFirstTry, IsEnglish()));
  engine().Log(ok ? "result copied" : "result not copied");
  if (Label* l = CopyResultBtn ? CopyResultBtn->GetComponentInChildren<Label>() : nullptr)
    l->text = ok ? (IsEnglish() ? "Copied" : "已複製") : (IsEnglish() ? "Can't copy" : "無法複製");
}

namespace {
// Seconds from a press on the result card to the new game scene, as from the menu's level choice.
constexpr double kReplaySeconds = 1.5;
}  // namespace

int GameController::PoemsInTheme(int theme) const {
  const Controller* c = Controller::instate;
  if (!c || !c->poemName || theme < 0 || static_cast<size_t>(theme) >= c->poemName->size()) return 0;
  return static_cast<int>(PoemTitles((*c->poemName)[static_cast<size_t>(theme)]).size());
}

void GameController::OnPlayAgain() { Replay(false); }

void GameController::OnNextPoem() { Replay(true); }

void GameController::Replay(bool next) {
  // Only from the result card: a second press while the card fades out starts nothing more.
  if (nowState != GameState::Result) return;
  PlaySound(kClickSound);
  Controller* c = Controller::instate;
  if (c && next) {
    const int count = PoemsInTheme(c->theme);
    if (count > 0) {
      c->player1_PoemNo = (c->player1_PoemNo + 1) % count;
      if (c->player >= 2 && c->isMultiTheme) c->player2_PoemNo = (c->player2_PoemNo + 1) % count;
    }
    c->isDaily = false;  // the day's poem was the one just played
  }
  nowState = GameState::Loading;
  isLoading = true;
  isMenu = false;
  Invoke("GoToGame", kReplaySeconds);
}

void GameController::GoToGame() {
  // A new game scene: a new controller with its own clock, hints and shares.
  if (Controller::instate) Controller::instate->ToGame();
}

std::string GameController::OutcomeText(int board) const {
  const PlayerBoard& b = board == 0 ? player1_ : player2_;
  const bool eng = IsEnglish();
  const ShareStatus status = Controller::instate ? Controller::instate->ShareStatusOf(board) : ShareStatus{};
  const std::optional<std::vector<::pt::Record>> ranking = b.Record ? RankingBoard(board, *b.Record) : std::nullopt;
  const int rank = ranking ? RankOnBoard(*ranking, *b.Record) : 0;
  const std::string n = std::to_string(rank);
  std::string text;
  switch (status.state) {
    case ShareState::Sent: text = eng ? "Shared: you are #" + n : "已上傳：第 " + n + " 名"; break;
    case ShareState::Sending: text = eng ? "Sending..." : "上傳中…"; break;
    case ShareState::Waiting:
      text = eng ? "Can't reach the leaderboard: kept on this device, sent when it answers"
                 : "連不上排行榜：紀錄存在本機，連上後自動上傳";
      break;
    case ShareState::Refused:
      text = (eng ? "The leaderboard did not take it: " : "排行榜沒有收下：") + status.reason;
      break;
    case ShareState::None:
      if (b.Record)
        text = eng ? "Good for #" + n + " on the leaderboard" : "可登上排行榜第 " + n + " 名";
      else if (CorrectPercent(b.totalPoemPart, b.Wrong) < 51)
        text = eng ? "Above 50% correct is needed for the leaderboard" : "正確率須高於 50% 才能上榜";
      else if (!b.scoreRecordList)
        text = webRecordRunning_ ? (eng ? "Asking the leaderboard..." : "正在查詢排行榜…")
                                 : (eng ? "Can't reach the leaderboard to rank this result" : "連不上排行榜，無法排名");
      else
        text = eng ? "Not in the top 10" : "未進入前十名";
      break;
  }
  if (nowPlayer >= 2) text = (eng ? playerName_eng[static_cast<size_t>(board)] + ": " : playerName[static_cast<size_t>(board)] + "：") + text;
  return text;
}

std::string GameController::DailyOutcomeText() const {
  if (!IsDailyGame()) return "";
  const bool eng = IsEnglish();
  const ShareStatus status = Controller::instate->DailyShareStatus();
  const int rank = daily_.record && daily_.board ? RankOnBoard(*daily_.board, *daily_.record) : 0;
  const std::string n = std::to_string(rank);
  switch (status.state) {
    case ShareState::Sent: return eng ? "Today's board: #" + n : "今日榜：第 " + n + " 名";
    case ShareState::Sending: return eng ? "Today's board: sending" : "今日榜：上傳中…";
    case ShareState::Waiting: return eng ? "Today's board: sent later" : "今日榜：連上後上傳";
    case ShareState::Refused: return eng ? "Today's board did not take it" : "今日榜沒有收下";
    case ShareState::None: break;
  }
  if (daily_.record) return eng ? "Good for #" + n + " today" : "可登今日榜第 " + n + " 名";
  if (CorrectPercent(player1_.totalPoemPart, player1_.Wrong) < 51) return "";  // OutcomeTxt says why
  if (!daily_.board) return daily_.asking ? "" : (eng ? "Can't reach today's board" : "連不上今日榜");
  return eng ? "Not in today's top 10" : "未進今日榜前十";
}

void GameController::ShowOutcomes() {
  const bool shown = nowState == GameState::Result || nowState == GameState::Share;
  const int boards = nowPlayer >= 2 ? 2 : 1;
  bool retry = false;
  for (int i = 0; i < boards && nowPlayer >= 1; ++i) {
    PlayerBoard& b = i == 0 ? player1_ : player2_;
    if (b.OutcomeTxt) SetText(b.OutcomeTxt, shown ? OutcomeText(i) : std::string());
    const ShareStatus st = Controller::instate ? Controller::instate->ShareStatusOf(i) : ShareStatus{};
    const bool unranked = !b.Record && !b.scoreRecordList && !webRecordRunning_ &&
                          CorrectPercent(b.totalPoemPart, b.Wrong) >= 51;
    retry = retry || st.state == ShareState::Waiting || unranked;
  }
  if (DailyOutcomeTxt) SetText(DailyOutcomeTxt, shown ? DailyOutcomeText() : std::string());
  // The day's board, in the share button's place too: a kept daily share, or a board not reached
  // while nothing else waits to be shared.
  if (IsDailyGame() && shown) {
    const ShareState st = Controller::instate->DailyShareStatus().state;
    const bool unreached = !daily_.board && !daily_.asking && CorrectPercent(player1_.totalPoemPart, player1_.Wrong) >= 51;
    retry = retry || st == ShareState::Waiting || (unreached && !(ShareBtn && ShareBtn->shown()));
  }
  if (RetryBtn) RetryBtn->SetShown(shown && retry);
}

}  // namespace pt
