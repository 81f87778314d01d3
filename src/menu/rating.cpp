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
  if (nowState != MenuState::RatingSelect && nowState != MenuState::Rating) {
    ratingBackState = nowState;
    nowState = MenuState::RatingSelect;
  }
}

void MenuController::OnRating(int num) {
  PlaySound();
  StartTask(LoadRating(num, ++ratingQuery_));
  nowState = MenuState::Rating;
}

std::string MenuController::RatingTitle() const {
  const Controller* c = Controller::instate;
  if (!c || !c->poemName || theme < 0 || theme >= static_cast<int>(c->poemName->size())) return "";
  const std::vector<PoemTitle> poems = PoemTitles((*c->poemName)[static_cast<size_t>(theme)]);
  const int no = nowPlayerSelect <= 0 ? c->player1_PoemNo : c->player2_PoemNo;
  if (no < 0 || no >= static_cast<int>(poems.size())) return "";
  return poems[static_cast<size_t>(no)].title;
}

Task MenuController::LoadRating(int num, uint64_t query) {
  if (ratingList)
    ratingList->clear();
  else
    ratingList.emplace();
  if (ratingParent)
    for (RatingObjController* row : ratingParent->GetComponentsInChildren<RatingObjController>())
      engine().Destroy(row->element());
  if (ratingEmptyObj) ratingEmptyObj->SetShown(false);
  isloading = true;

  const std::string title = RatingTitle();
  HttpClient* http = engine().services().http;
  HttpRequest request;  // an empty one counts as failed
  if (http && !title.empty()) request = http->Post(ServiceUrl(kRecordQueryPath), RecordQuery(title, title, num));
  while (!request.done()) {
    co_await NextFrame{};
    if (query != ratingQuery_) co_return;  // a later query took the screen; this request ends here
  }
  if (request.ok())
    engine().Log("leaderboard reply: " + request.text());
  else
    engine().Log("leaderboard: " + request.error());
  *ratingList = MenuBoard(request);

  for (size_t k = 0; k < ratingList->size() && ratingObj && ratingParent; ++k) {
    const Record& r = (*ratingList)[k];
    Element* row = engine().Instantiate(*ratingObj, ratingParent);
    row->SetName("Rating" + std::to_string(k));
    if (auto* labels = row->GetComponent<RatingObjController>()) {
      if (labels->TimeTxt) labels->TimeTxt->text = ClockText(static_cast<float>(r.time));
      if (labels->NameTxt) labels->NameTxt->text = r.playerName;
      if (labels->TitleTxt) labels->TitleTxt->text = std::to_string(r.score) + "%";
      if (labels->noTxt) labels->noTxt->text = std::to_string(k + 1) + ".";
    }
  }
  if (ratingEmptyObj) ratingEmptyObj->SetShown(ratingList->empty());
  ToTop(ratingParent);
  isloading = false;
}

}  // namespace pt
