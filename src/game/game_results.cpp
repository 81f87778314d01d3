// The game controller's results: the result texts, the leaderboard query, the records
// that qualify, the winner of two players and the sharing of a result.
#include "game/game_controller.h"

#include "core/audio_controller.h"
#include "core/controller.h"
#include "core/result_text.h"
#include "game/game_text.h"
#include "online/leaderboard.h"
#include "poems/name_filter.h"
#include "platform/engine.h"

namespace pt {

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
  // The play panel fades out as one picture; a solved mark still fading inside it would
  // change that picture, and have it drawn again, in every frame of the fade.
  for (PlayerBoard* b : {&player1_, &player2_})
    if (b->SolvedMark) b->SolvedMark->SetShown(false);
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
