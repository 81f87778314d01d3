#pragma once
// The "My records" screen, opened from the pull-out menu over whatever screen is shown:
// the poems solved per theme and level, the total play time, the best times and the daily
// streak, from the records kept on this device.
#include "platform/element.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"

namespace pt {

class MyRecordsController : public ComponentOf<MyRecordsController> {
 public:
  Label* body = nullptr;     // the summary, the one item of the list
  ScrollView* list = nullptr;  // may be absent: the body then keeps its own box
  // Fills the text from the records in the language now chosen and shows the screen,
  // scrolled to its top.
  void Open();
  // The body's cell: the list's width and a line's height for each line of the text.
  void Update() override;
  void Close();
  bool IsOpen() const;
  void ReportState(StateReport& report) const override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(body);
    m.Remap(list);
  }

  // Canvas units a line of the body takes, per unit of its size (the faces' line spacing
  // with a little to spare, so that the box never makes the text shrink).
  static constexpr float kLineSpacing = 1.5f;
};

}  // namespace pt
