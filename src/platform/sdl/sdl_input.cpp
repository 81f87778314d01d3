/*
 * Translates SDL events into the engine's pointer, wheel, text and key calls, and keeps SDL's text
 * input in step with the engine's focused field. Handle takes one event at a time and maps
 * positions through the letterbox to the canvas, while movements are passed in window pixels with
 * y up. The mouse button state and the finger map outlive the event, so that moves and releases
 * can be matched to an earlier press. SyncTextInput works apart from events, comparing the current
 * focus with what it last set up.
 */
#include "platform/sdl/sdl_input.h"

#include <set>

#include "platform/ui.h"

namespace pt::sdl {

// Fingers are keyed by device and finger together, as ids are only distinct within a device. With
// ids 1 and 3 held, a new finger gets 2. Without assign, an unknown finger gives -1, which lets
// callers drop moves and releases that had no press.
int SdlInput::FingerId(SDL_TouchID touch, SDL_FingerID finger, bool assign) {
  const auto key = std::make_pair(touch, finger);
  if (auto it = fingers_.find(key); it != fingers_.end()) return it->second;
  if (!assign) return -1;
  std::set<int> used;
  for (auto& [k, id] : fingers_) used.insert(id);
  int id = 1;
  while (used.count(id)) ++id;
  fingers_[key] = id;
  return id;
}

void SdlInput::Handle(const SDL_Event& e, Engine& engine, const Letterbox& lb, Vec2 ppp) {
  // Mouse positions come in window points: at 2 pixels per point, x = 100 is pixel 200.
  auto mouseAt = [&](int x, int y) {
    return lb.ToCanvas({static_cast<float>(x) * ppp.x, static_cast<float>(y) * ppp.y});
  };
  // Touch positions come as fractions of the window: 0.5 across 1280 pixels is pixel 640.
  auto fingerAt = [&](float x, float y) {
    return lb.ToCanvas({x * static_cast<float>(lb.windowWidth), y * static_cast<float>(lb.windowHeight)});
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      engine.PointerDown(kMousePointer, mouseAt(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      // Screen movement with y up, like canvas units.
      engine.PointerMove(kMousePointer, mouseAt(e.motion.x, e.motion.y),
                         {static_cast<float>(e.motion.xrel) * ppp.x, -static_cast<float>(e.motion.yrel) * ppp.y});
      break;
    case SDL_MOUSEBUTTONUP:
      // A release counts only after a press that was passed on, so the engine gets no PointerUp
      // without its PointerDown.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      engine.PointerUp(kMousePointer, mouseAt(e.button.x, e.button.y));
      break;
    case SDL_FINGERDOWN:
      engine.PointerDown(FingerId(e.tfinger.touchId, e.tfinger.fingerId, true), fingerAt(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION: {
      const int id = FingerId(e.tfinger.touchId, e.tfinger.fingerId, false);
      if (id < 0) break;
      engine.PointerMove(id, fingerAt(e.tfinger.x, e.tfinger.y),
                         {e.tfinger.dx * static_cast<float>(lb.windowWidth),
                          -e.tfinger.dy * static_cast<float>(lb.windowHeight)});
      break;
    }
    case SDL_FINGERUP: {
      const int id = FingerId(e.tfinger.touchId, e.tfinger.fingerId, false);
      if (id < 0) break;
      // Frees the id for the next finger; the local copy still names the pointer being lifted.
      fingers_.erase({e.tfinger.touchId, e.tfinger.fingerId});
      engine.PointerUp(id, fingerAt(e.tfinger.x, e.tfinger.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // Trackpads give fractions of a notch; "flipped" devices report the other way round.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
#if SDL_VERSION_ATLEAST(2, 0, 18)
      const Vec2 notches{e.wheel.preciseX * flip, e.wheel.preciseY * flip};
#else
      const Vec2 notches{static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip};
#endif
#if SDL_VERSION_ATLEAST(2, 26, 0)
      const int x = e.wheel.mouseX, y = e.wheel.mouseY;  // where the pointer was, carried by the event
#else
      // Older SDL events carry no position, so the pointer's present one is used.
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
#endif
      engine.Wheel(mouseAt(x, y), notches);
      break;
    }
    case SDL_TEXTINPUT:
      if (engine.focused()) engine.TextInput(e.text.text);
      break;
    case SDL_TEXTEDITING:
      if (engine.focused()) engine.TextEditing(e.edit.text);
      break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:  // a composition longer than SDL_TEXTEDITING carries
      if (engine.focused() && e.editExt.text) engine.TextEditing(e.editExt.text);
      // The receiver owns this text, so it is freed even when no field has the focus.
      SDL_free(e.editExt.text);
      break;
#endif
    case SDL_WINDOWEVENT:
      // The browser reports a hidden page as a hidden window.
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) engine.OutOfSight();
      break;
    case SDL_KEYDOWN:
      // Ctrl or the GUI key with V pastes. Further down, Escape and the back key act only on the
      // first press, so holding them gives one KeyBack, while Backspace repeats.
      if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) && engine.focused()) {
        if (char* clip = SDL_GetClipboardText()) {
          engine.Paste(clip);
          SDL_free(clip);
        }
      } else if (e.key.keysym.sym == SDLK_BACKSPACE)
        engine.KeyBackspace();
      else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
        engine.KeyReturn();
      else if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) && e.key.repeat == 0)
        engine.KeyBack();
      break;
    default:
      break;
  }
}

void SdlInput::SyncTextInput(const Engine& engine, const Letterbox& lb, Vec2 ppp) {
  const Component* field = engine.focused();
  // Nothing is done until the focus changes, so repeated calls are cheap.
  if (textField_ == field && textInput_ == (field != nullptr)) return;
  if (field) {
    if (field->element()) {
      const PixelRect r = lb.ToWindow(field->element()->WorldRect());
      // SDL takes this rectangle in window points, so the pixels are divided back: 400 pixels at 2
      // per point become 200.
      SDL_Rect rect{static_cast<int>(r.x / ppp.x), static_cast<int>(r.y / ppp.y), static_cast<int>(r.w / ppp.x),
                    static_cast<int>(r.h / ppp.y)};
      SDL_SetTextInputRect(&rect);
    }
    // Moving from one field straight to another only updates the rectangle, as text input is
    // already on.
    if (!textInput_) SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
  textField_ = field;
  textInput_ = field != nullptr;
}

}  // namespace pt::sdl
