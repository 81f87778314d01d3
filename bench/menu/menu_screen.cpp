/*
 * Takes the menu from the first scene to a wanted panel by calling its handlers, with Settle
 * between them so that each starts from a finished screen.
 */
#include "menu_screen.h"

#include "platform/fade.h"
#include "scenes/scenes.h"

namespace pt::bench {

void BootMenu(GameScreen& s, Lng lng) {
  Engine& eng = s.app().engine();
  RegisterScenes(eng);
  eng.LoadSceneNow(kFirstScene);
  s.app().Step();
  Controller::instate->lng = lng;
  eng.LoadScene("Menu");
  s.app().Step(2);
}

void Settle(GameScreen& s) {
  MenuController& m = *MenuController::instate;
  for (int i = 0; i < 600; ++i) {
    s.app().Step();
    bool busy = m.isloading && m.nowState != MenuState::Loading;
    for (Panel* p : m.myCanvs) busy = busy || IsFading(*p);
    // Waits for the state change to be taken up and for pending invokes too; after 600 steps it
    // returns regardless.
    if (!busy && m.nowState == m.oldState && s.app().engine().invokeCount() == 0) return;
  }
}

void ToPoemList(GameScreen& s, int theme) {
  MenuController& m = *MenuController::instate;
  m.OnStart();
  Settle(s);
  m.OnPlayer(1);
  Settle(s);
  m.OnTheme(theme);
  Settle(s);
}

}  // namespace pt::bench
