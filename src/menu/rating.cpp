// The leaderboard screen of the menu: the level choice, the query and the rows.
#include "core/result_text.h"
#include "poems/poem_library.h"
#include "menu/menu_controller.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/http.h"

namespace pt {

void MenuController::OnRatingSelect() {
  PlaySound();
  isMenu = false;
  // From the leaderboard's own two screens this changes neither screen nor poem; otherwise
  // ratingBackState would name the leaderboard itself and Back could not lead out of it.
  if (nowState != MenuState::RatingSelect && nowState != MenuState::Rating) {
    ratingBackState = nowState;
    // The poem chosen last, until another is chosen for the leaderboard.
    if (const Controller* c = Controller::instate) {
      ratingTheme = theme;
      // 0 or less takes player 1's poem, anything above takes player 2's.
      ratingPoemNo = nowPlayerSelect <= 0 ? c->player1_PoemNo : c->player2_PoemNo;
    }
    nowState = MenuState::RatingSelect;
  }
}

void MenuController::OnRating(int num) {
  PlaySound();
  // The mode and level are set before the task starts, because LoadRating picks its form and title
  // from ratingDaily.
  ratingDaily = false;
  ratingLevel = num;
  // Raising ratingQuery_ makes this query the current one; a load still waiting with a lower
  // number ends at its next frame.
  StartTask(LoadRating(num, ++ratingQuery_));
  nowState = MenuState::Rating;
}

// Gives "" while the poem lists are not loaded or when the theme or poem number is out of range.
// LoadRating then sends no poem query and the screen shows the failure line.
std::string MenuController::RatingTitle() const {
  const Controller* c = Controller::instate;
  if (!c || !c->poemName || ratingTheme < 0 || ratingTheme >= static_cast<int>(c->poemName->size())) return "";
  const std::vector<PoemTitle> poems = PoemTitles((*c->poemName)[static_cast<size_t>(ratingTheme)]);
  const int no = ratingPoemNo;
  if (no < 0 || no >= static_cast<int>(poems.size())) return "";
  return poems[static_cast<size_t>(no)].title;
}

// Runs as a coroutine: it removes the old rows and messages, sends one query, waits frame by frame
// for the reply, then builds a row per record. isloading stays true throughout, which hides Back
// through BackAllowed.
Task MenuController::LoadRating(int num, uint64_t query) {
  if (ratingList)
    ratingList->clear();
  else
    ratingList.emplace();
  if (ratingParent)
    for (RatingObjController* row : ratingParent->GetComponentsInChildren<RatingObjController>())
      engine().Destroy(row->element());
  if (ratingEmptyObj) ratingEmptyObj->SetShown(false);
  if (ratingErrorObj) ratingErrorObj->SetShown(false);
  ratingFailed = false;
  isloading = true;

  // Mode, date and title are copied because the members may change while the task waits; the
  // request and the test for own rows must speak of the same board.
  const bool daily = ratingDaily;
  const std::string date = ratingDate;
  const std::string title = daily ? ratingDailyTitle : RatingTitle();
  HttpClient* http = engine().services().http;
  HttpRequest request;  // an empty one counts as failed
  if (http && daily)
    request = http->Post(ServiceUrl(kDailyQueryPath), DailyBoardQuery(date));
  else if (http && !title.empty())
    request = http->Post(ServiceUrl(kRecordQueryPath), RecordQuery(title, title, num));
  while (!request.done()) {
    co_await NextFrame{};
    // isloading is left as it is here: the later query has set it for itself and clears it when it
    // ends.
    if (query != ratingQuery_) co_return;  // a later query took the screen; this request ends here
  }
  if (request.ok())
    engine().Log("leaderboard reply: " + request.text());
  else
    engine().Log("leaderboard: " + request.error());
  *ratingList = MenuBoard(request);
  // A failed request or a reply that does not read is not an empty leaderboard: it says so.
  ratingFailed = !request.ok() || !ReadRecordLists(request.text());
  const Controller* own = Controller::instate;

  // Without a row template or a parent no rows are made, yet ratingList keeps the records.
  for (size_t k = 0; k < ratingList->size() && ratingObj && ratingParent; ++k) {
    const Record& r = (*ratingList)[k];
    Element* row = engine().Instantiate(*ratingObj, ratingParent);
    row->SetName("Rating" + std::to_string(k));
    if (auto* labels = row->GetComponent<RatingObjController>()) {
      if (labels->TimeTxt) labels->TimeTxt->text = ClockText(static_cast<float>(r.time));
      if (labels->NameTxt) labels->NameTxt->text = r.playerName;
      if (labels->TitleTxt) labels->TitleTxt->text = std::to_string(r.score) + "%";
      if (labels->noTxt) labels->noTxt->text = std::to_string(k + 1) + ".";
      // A daily row is matched by its date, a poem's row by title and level.
      labels->isMine = own && (daily ? own->IsOwnDailyRecord(date, r) : own->IsOwnRecord(title, num, r));
      if (labels->MineTxt) {
        labels->MineTxt->text = lng == Lng::Eng ? "You" : "你";
        labels->MineTxt->element()->SetShown(labels->isMine);
      }
      if (labels->mineClr.a > 0 && labels->isMine)
        if (auto* img = row->GetComponent<Image>()) img->color = labels->mineClr;
    }
  }
  // The two messages exclude each other: the empty line needs a reply that was read and held no
  // records.
  if (ratingEmptyObj) ratingEmptyObj->SetShown(ratingList->empty() && !ratingFailed);
  if (ratingErrorObj) ratingErrorObj->SetShown(ratingFailed);
  ToTop(ratingParent);
  isloading = false;
}

void MenuController::OnRatingToday() {
  PlaySound();
  const Controller* c = Controller::instate;
  // With no poem for today, the board shown and any running query stay as they are.
  const std::optional<Controller::DailyGame> d = c ? c->TodaysPoem() : std::nullopt;
  if (!d) return;
  ratingDaily = true;
  ratingDate = FormatCivilDate(d->date);
  ratingDailyTitle = d->poem.title;
  ratingLevel = d->level;
  StartTask(LoadRating(ratingLevel, ++ratingQuery_));
  nowState = MenuState::Rating;
}

// The flag tells the shared theme and poem lists that the next choice is for the leaderboard;
// EndRatingPick clears it and restores theme from the application controller.
void MenuController::OnRatingPoem() {
  PlaySound();
  isRatingPick = true;
  nowState = MenuState::Theme;
}

void MenuController::OnRatingRetry() {
  PlaySound();
  // ratingDaily, ratingDate and ratingLevel still describe the board on screen, so the same one is
  // asked for again, daily or not.
  StartTask(LoadRating(ratingLevel, ++ratingQuery_));
}

void MenuController::EndRatingPick() {
  isRatingPick = false;
  // The lists showed the leaderboard's theme; the menu's own choice is the game's again.
  if (const Controller* c = Controller::instate) theme = c->theme;
}

void MenuController::ShowRatingHead() {
  const Controller* c = Controller::instate;
  const bool eng = c && c->lng == Lng::Eng;
  std::string title = "〈" + RatingTitle() + "〉";
  if (ratingPoemTxt) ratingPoemTxt->text = title;
  if (!ratingHeadTxt) return;
  static const char* kLevelChs[] = {"簡單", "普通", "困難"};
  static const char* kLevelEng[] = {"Easy", "Normal", "Hard"};
  // A level outside 0 to 2 is shown as level 0, which keeps the index inside the name tables.
  const int l = ratingLevel >= 0 && ratingLevel < 3 ? ratingLevel : 0;
  if (ratingDaily) title = (eng ? "Today's board " : "今日榜 ") + ratingDate + "  〈" + ratingDailyTitle + "〉";
  ratingHeadTxt->text = title + "  " + (eng ? kLevelEng[l] : kLevelChs[l]);
}

}  // namespace pt
