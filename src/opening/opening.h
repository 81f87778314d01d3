#pragma once
// The opening screens: each shown for three seconds, then the menu scene. A returning
// player may tap (or press Back) to move on to the next screen at once; the first run
// shows every screen for its full time, so a new player reads the how-to card through.
#include <vector>

#include "platform/element.h"

namespace pt {

class Opening : public ComponentOf<Opening> {
 public:
  // Stored once the opening has run to its end: later runs may skip its screens.
  static constexpr const char* kSeenKey = "OpeningSeen";

  std::vector<Element*> canvas;  // the screens in display order

  void Awake() override;
  void Start() override;
  // A tap on the screen, or the Back key: the next screen now, unless this is the first run.
  void OnSkip();
  void OnBackKey() override { OnSkip(); }
  void ReportState(StateReport& report) const override;

 private:
  int nowStep = 0;
  bool skippable_ = false;
  // When the delayed Next of the screen now shown is due: a Next scheduled for a screen
  // that was skipped finds it later than its own time and does nothing.
  double nextDue_ = 0;
  bool done_ = false;
  void ChangeCanvas();
  void Next();
  void Advance();
  void ScheduleNext();
};

}  // namespace pt
