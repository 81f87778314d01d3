#pragma once
// What the site the game is served from has to tell the player (the browser's build): a
// font that did not arrive and is asked for again, and a newer build that is ready, which
// a press on the notice restarts into. It sits on the element that survives scene changes,
// a strip at the top of whatever screen is up; while a game is being played it waits.
#include <functional>
#include <string>

#include "platform/element.h"

namespace pt {

class Label;

enum class SiteNews { None, FontRetry, Update };

// The notice's words in a language (0 Chinese, 1 English); retryIn is the font's next try
// in seconds, shown whole (0: under way).
std::string SiteNoticeText(SiteNews news, double retryIn, int lng);

class SiteNotice : public ComponentOf<SiteNotice> {
 public:
  Element* bar = nullptr;       // the strip, a button while an update waits
  Label* msgTxt = nullptr;
  Element* closeBtn = nullptr;  // puts the update off until the next start
  // True while the screen is not to be covered (a game being played); the scene sets it.
  std::function<bool()> busy;

  void Update() override;
  void ReportState(StateReport& report) const override;
  // The strip was pressed: an update waiting is taken.
  void OnPress();
  void OnClose();

 private:
  SiteNews shown_ = SiteNews::None;
  bool putOff_ = false;
};

}  // namespace pt
