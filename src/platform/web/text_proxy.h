#pragma once
// The browser's own text box laid over the game's focused field, so that a phone raises
// its keyboard (the page's #text-proxy). Each frame the box follows the field: shown over
// it while it is focused, its typing handed to the engine as text, backspaces and return,
// an input method's composition shown in the field as it is being written.
#include <string>

#include "platform/element.h"

namespace pt {
class Engine;
class InputField;
}  // namespace pt

namespace pt::web {

class TextProxy {
 public:
  // After the frame: canvasWidth x canvasHeight are the canvas's own pixels.
  void Sync(Engine& engine, int canvasWidth, int canvasHeight);

 private:
  Ref<const InputField> field_;  // the field the box was last shown over
  bool shown_ = false;
  std::string sent_;         // what the field holds once the edits sent so far are applied
  std::string composition_;  // shown in the field while an input method composes
  bool sentThisFrame_ = false;
};

}  // namespace pt::web
