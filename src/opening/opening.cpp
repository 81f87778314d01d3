/*
 * Steps through the opening screens and then loads the menu. Both the delayed call Next and a tap
 * through OnSkip end in Advance, which shows the following screen and schedules the next call.
 * done_ makes the change to the menu happen once.
 */
#include "opening/opening.h"

#include "platform/engine.h"
#include "platform/state_report.h"

namespace pt {

namespace {
constexpr double kScreenSeconds = 3;
}  // namespace

void Opening::Awake() { RegisterCall("Next", [this] { Next(); }); }

void Opening::Start() {
  const Prefs* prefs = engine().services().prefs;
  skippable_ = prefs && prefs->HasKey(kSeenKey);
  ChangeCanvas();
  ScheduleNext();
}

void Opening::ScheduleNext() {
  nextDue_ = engine().time() + kScreenSeconds;
  Invoke("Next", kScreenSeconds);
}

void Opening::ChangeCanvas() {
  for (Element* screen : canvas)
    if (screen) screen->SetShown(false);
  if (nowStep >= 0 && static_cast<size_t>(nowStep) < canvas.size() && canvas[static_cast<size_t>(nowStep)])
    canvas[static_cast<size_t>(nowStep)]->SetShown(true);
}

void Opening::Next() {
  // After a skip at 1 s, nextDue_ is 4, so the call left over from the first screen returns at 3
  // s. The small margin absorbs rounding in the times.
  if (engine().time() + 1e-6 < nextDue_) return;  // scheduled for a screen that was skipped
  Advance();
}

void Opening::OnSkip() {
  if (!skippable_ || done_) return;
  Advance();
}

void Opening::Advance() {
  if (done_) return;
  // Step 1 is the last screen, whatever the size of canvas.
  if (nowStep >= 1) {
    done_ = true;
    if (Prefs* prefs = engine().services().prefs) prefs->SetInt(kSeenKey, 1);
    engine().LoadScene("Menu");
    return;
  }
  ++nowStep;
  ChangeCanvas();
  ScheduleNext();
}

void Opening::ReportState(StateReport& report) const {
  report.Section("Opening").Add("nowStep", nowStep).Add("skippable", skippable_);
}

}  // namespace pt
