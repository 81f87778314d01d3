#pragma once
// The interface components: canvas, panel (fade group), image, label, button, toggle,
// input field, animator and layout group.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/element.h"
#include "platform/services.h"

namespace pt {

// The landscape reference canvas, the engine's canvas until a window says otherwise. The
// canvas a scene is laid out on is Engine::canvasSize(): this one, the portrait reference
// (its sides swapped) or either lengthened along its short side to a window's proportions.
inline constexpr float kDesignWidth = 1920;
inline constexpr float kDesignHeight = 1080;

// The root drawing surface of a scene. Its scale factor converts screen pixels into
// canvas units (screen = canvas * scaleFactor).
class Canvas : public ComponentOf<Canvas> {
 public:
  float scaleFactor() const;
  int sortOrder = 0;
  std::optional<int> CanvasOrder() const override { return sortOrder; }
};

// A group with an alpha that multiplies down the tree and an input flag.
class Panel : public ComponentOf<Panel> {
 public:
  float alpha = 1;
  bool takesInput = true;  // false: neither this element nor its subtree takes pointer input
  // Bumped by every fade that starts on this panel; a fade steps only while it is current.
  uint64_t fadeGeneration = 0;
  enum class Fade { None, In, Out };
  Fade fade = Fade::None;  // the fade running on this panel
  // Set while the panel's next fade (in, when hidden; out, when shown) is expected soon: the
  // app has its layer drawn ahead, in a frame that draws nothing, and kept while this stays
  // set, so the fade's first frame only blends it. The panel is laid out as it will be
  // shown (a hidden one too); lookAhead, when set, is called with true just before its
  // drawing is collected and with false just after, to put on the look the fade will start
  // from and take it off again.
  bool drawAhead = false;
  std::function<void(bool)> lookAhead;
  bool RefusesInput() const override { return !takesInput; }
};

class Image : public ComponentOf<Image> {
 public:
  Picture picture;  // empty: a plain rectangle of colour
  Color color;
  float border = 0;  // 0 fills; above 0 draws a frame of that thickness
  float cornerRadius = 0;
  bool hitTarget = true;
  bool HitTarget() const override { return hitTarget; }
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class FontFace { Ui, Poem };

// Text with optional <size=N>...</size> mark-up. The text is UTF-8.
class Label : public ComponentOf<Label> {
 public:
  std::string text;
  float fontSize = 48;
  Color color{0.118f, 0.102f, 0.086f, 1};
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  FontFace face = FontFace::Ui;
  bool bestFit = true;  // shrink to fit the rectangle
  bool richText = true;  // false: shown as written, "<size=N>" included (text players typed)
  bool wrap = false;  // a line too wide breaks at a space or between Chinese characters before it shrinks
  bool hitTarget = false;
  bool HitTarget() const override { return hitTarget; }
};

class Button : public ComponentOf<Button> {
 public:
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  // Runs the listeners as a press would, honouring interactable.
  void Press();

  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override { Press(); }
  // Listeners usually capture objects outside the template; a copy keeps them.
};

// A switch. onValueChanged runs for presses only; SetIsOn from code is silent so that
// a display pass that mirrors a setting never feeds back into it.
class Toggle : public ComponentOf<Toggle> {
 public:
  bool isOn = false;
  Element* checkmark = nullptr;  // shown while on
  bool interactable = true;
  std::vector<std::function<void(bool)>> onValueChanged;
  void SetIsOn(bool on);
  void Press();

  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override { Press(); }
  void RemapReferences(const CloneMap& m) override { m.Remap(checkmark); }
  void Update() override;
};

// A single-line text field. It takes keyboard text while focused (a press focuses it).
// While focused it shows a caret after the text, and the input method's composition in
// place before the caret until it is committed.
class InputField : public ComponentOf<InputField> {
 public:
  std::string text;
  size_t characterLimit = 0;  // in code points; 0 = none
  Label* textLabel = nullptr;
  Label* placeholder = nullptr;
  bool focused = false;
  std::string composition;  // the input method's text not yet committed
  std::function<void(const std::string&)> onEndEdit;
  static constexpr const char* kCaret = "|";

  // Adds committed text up to the limit; control characters are dropped.
  void Insert(const std::string& utf8);
  // Clipboard text: its first line, inserted as typed text.
  void Paste(const std::string& utf8);
  // Removes the last code point.
  void Backspace();
  bool HandlesClick() const override { return true; }
  void OnPointerClick(PointerEvent&) override;
  void OnTextInput(const std::string& utf8) override;
  void OnTextEditing(const std::string& utf8) override { composition = utf8; }
  void OnPaste(const std::string& utf8) override { Paste(utf8); }
  void OnBackspaceKey() override;
  void OnReturnKey() override;
  void SetFocused(bool on) override { focused = on; }
  void Update() override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(textLabel);
    m.Remap(placeholder);
  }
};

// Boolean parameters driving a simple two-position slide of its element.
class Animator : public ComponentOf<Animator> {
 public:
  void SetBool(const std::string& name, bool v) { params_[name] = v; }
  bool GetBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
  }
  // Optional slide: while the driving parameter is set the element moves to openPosition.
  std::string slideParameter;
  Vec2 closedPosition, openPosition;
  float slideSeconds = 0.25f;
  void Update() override;

 private:
  std::map<std::string, bool> params_;
  float t_ = 0;
};

// Where an element stands on one shape of canvas: its anchor in the parent, its pivot,
// the offset of the pivot from the anchor and its size. A side with a share above 0
// follows the parent's instead: that share of it, less the inset.
struct Place {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 pos;
  Vec2 size;
  Vec2 share;
  Vec2 inset;
};

// Puts its element in its landscape or its portrait place, as the engine's canvas is.
// The place is applied when the canvas turns (and at the first layout), so code that
// moves the element meanwhile (a slide, a press) keeps its move; the shared sides follow
// the parent at every layout, as a canvas of the same turn but other proportions asks.
class Arrange : public ComponentOf<Arrange> {
 public:
  Place landscape, portrait;
  void Layout() override;
  // Sets both places from where the element stands now.
  void Keep();

 private:
  int applied_ = -1;  // 0 landscape, 1 portrait, -1 not yet
};

// Lays out the shown children in a row or a column, centred, with spacing.
class LayoutGroup : public ComponentOf<LayoutGroup> {
 public:
  enum class Direction { Horizontal, Vertical };
  Direction direction = Direction::Horizontal;
  float spacing = 0;
  bool fromStart = false;  // vertical: stack from the top edge instead of centring
  float padding = 0;
  bool fitContent = false;  // grow this element's size along the direction to fit
  // Horizontal: at most this many in a row (0: one row), rows rowSpacing apart, top first.
  int perRow = 0;
  float rowSpacing = 0;
  void Apply(Element& self) const;
  void Layout() override { Apply(*element()); }
};

}  // namespace pt
