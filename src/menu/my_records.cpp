/*
 * Builds and shows the records summary. Open gathers the theme and poem titles in the chosen
 * language, has RecordsSummaryText turn them and the records into one text, then shows the screen.
 * Update sizes the list's cell from whatever text the label holds, so a new text needs no further
 * call.
 */
#include "menu/my_records.h"

#include <algorithm>

#include "core/controller.h"
#include "core/records.h"
#include "platform/state_report.h"
#include "poems/poem_library.h"

namespace pt {

void MyRecordsController::Open() {
  const Controller* c = Controller::instate;
  if (!c) return;
  const bool eng = c->lng == Lng::Eng;
  std::vector<ThemeTitles> themes;
  const std::optional<std::vector<std::string>>& names = eng ? c->themeName_Eng : c->themeName;
  if (c->poemName)
    for (size_t t = 0; t < c->poemName->size(); ++t) {
      ThemeTitles theme;
      // A theme with no name in this language goes by its number from 1: index 2 becomes "3".
      theme.name = names && t < names->size() ? (*names)[t] : std::to_string(t + 1);
      for (const PoemTitle& p : PoemTitles((*c->poemName)[t])) theme.poems.push_back(p.title);
      themes.push_back(std::move(theme));
    }
  if (body) body->text = RecordsSummaryText(c->records(), themes, c->Today(), eng);
  element()->SetShown(true);
  if (list) list->SetOffset(0);
}

void MyRecordsController::Update() {
  if (!list || !body) return;
  // The last line has no newline after it, hence the 1: three newlines at size 20 give 4 * 20 *
  // 1.5 = 120 units.
  const float lines = 1 + static_cast<float>(std::count(body->text.begin(), body->text.end(), '\n'));
  list->cellSize = {std::max(0.0f, list->element()->EffectiveSize().x - 40), lines * body->fontSize * kLineSpacing};
}

void MyRecordsController::Close() { element()->SetShown(false); }

bool MyRecordsController::IsOpen() const { return element()->shown(); }

void MyRecordsController::ReportState(StateReport& report) const {
  report.Section("MyRecords").Add("open", IsOpen() ? 1 : 0);
}

}  // namespace pt
