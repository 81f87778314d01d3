#pragma once
// The "My records" screen, opened from the pull-out menu over whatever screen is shown:
// the poems solved per theme and level, the total play time, the best times and the daily
// streak, from the records kept on this device.
#include "platform/element.h"
#include "platform/ui.h"

namespace pt {

class MyRecordsController : public ComponentOf<MyRecordsController> {
 public:
  Label* body = nullptr;
  // Fills the text from the records in the language now chosen and shows the screen.
  void Open();
  void Close();
  bool IsOpen() const;
  void ReportState(StateReport& report) const override;
};

}  // namespace pt
