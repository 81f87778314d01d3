#pragma once
// Turns SDL's mouse, touch and keyboard events into the engine's pointer and text input.
// The mouse is pointer 0; each finger gets the smallest free id from 1 for as long as it
// touches, so two players can drag at once. Mouse events that SDL makes up from touches
// are dropped, so a touch counts once.
#include <SDL.h>

#include <map>
#include <utility>

#include "platform/engine.h"
#include "platform/letterbox.h"

namespace pt::sdl {

class SdlInput {
 public:
  static constexpr int kMousePointer = 0;

  // pixelsPerPoint converts mouse coordinates (window points) into renderer pixels.
  void Handle(const SDL_Event& e, Engine& engine, const Letterbox& lb, Vec2 pixelsPerPoint);
  // Starts SDL text input while a field is focused and stops it when none is.
  void SyncTextInput(const Engine& engine, const Letterbox& lb, Vec2 pixelsPerPoint);
  size_t fingersDown() const { return fingers_.size(); }

 private:
  int FingerId(SDL_TouchID touch, SDL_FingerID finger, bool assign);
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;
  bool mouseDown_ = false;
  Ref<const Component> textField_;  // the field SDL text input was started for
  bool textInput_ = false;          // SDL text input is on (started for a field)
};

}  // namespace pt::sdl
