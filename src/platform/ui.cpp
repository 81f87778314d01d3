/*
 * Gives the interface components their behaviour: presses, text editing, slides and placement.
 * Input handlers change plain state such as isOn, text or composition, and Update copies it into
 * the labels and elements that show it. Layout code writes anchors, positions and sizes straight
 * into elements: Arrange picks a place by the canvas's orientation, and LayoutGroup measures the
 * shown children first, then positions them.
 */
#include "platform/ui.h"

#include <algorithm>

#include "platform/engine.h"
#include "text/utf.h"

namespace pt {

float Canvas::scaleFactor() const { return engine().canvasScale(); }

void Button::Press() {
  if (!interactable) return;
  auto listeners = onClick;  // a listener may replace the list
  for (auto& fn : listeners) fn();
}

void Toggle::SetIsOn(bool on) { isOn = on; }

void Toggle::Press() {
  if (!interactable) return;
  isOn = !isOn;
  // isOn has already flipped, so listeners get the new value; the copy lets one of them change the
  // list.
  auto listeners = onValueChanged;
  for (auto& fn : listeners) fn(isOn);
}

void Toggle::Update() {
  if (checkmark) checkmark->SetShown(isOn);
}

namespace {
// Drops C0 controls, DEL and the C1 controls (U+0080-U+009F).
std::string WithoutControls(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}
}  // namespace

void InputField::Insert(const std::string& utf8) {
  const std::string add = WithoutControls(utf8);
  // The min keeps the unsigned subtraction from wrapping when text is already over the limit.
  // Without a limit the byte count serves, as it is never less than the number of code points.
  size_t room = characterLimit > 0 ? characterLimit - std::min(characterLimit, CodePointCount(text)) : add.size();
  // Whole code points only, as many as fit.
  size_t end = 0;
  while (end < add.size() && room > 0) {
    ++end;
    while (end < add.size() && (static_cast<unsigned char>(add[end]) & 0xC0) == 0x80) ++end;
    --room;
  }
  text += add.substr(0, end);
}

void InputField::Paste(const std::string& utf8) { Insert(utf8.substr(0, utf8.find_first_of("\r\n"))); }

void InputField::Backspace() {
  if (text.empty()) return;
  // Drop one whole UTF-8 sequence.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

void InputField::OnPointerClick(PointerEvent&) { engine().Focus(this); }

void InputField::OnTextInput(const std::string& utf8) {
  composition.clear();
  Insert(utf8);
}

// While the input method composes, its own editing handles Backspace and Return.
void InputField::OnBackspaceKey() {
  if (composition.empty()) Backspace();
}

void InputField::OnReturnKey() {
  if (!composition.empty()) return;
  engine().Focus(nullptr);
  focused = false;
  if (onEndEdit) onEndEdit(text);
}

void InputField::Update() {
  if (!focused) composition.clear();
  if (textLabel) {
    textLabel->richText = false;  // what is typed is shown as typed, never as mark-up
    textLabel->text = focused ? text + composition + kCaret : text;
  }
  if (placeholder && placeholder->element()) placeholder->element()->SetShown(text.empty() && !focused);
}

void Animator::Update() {
  if (slideParameter.empty()) return;
  const bool open = GetBool(slideParameter);
  // A slideSeconds of 0 or less finishes in one update. With 0.25 s and a frame of 0.05 s the step
  // is 0.2, and a flip midway turns back from where the slide stands.
  const float step = slideSeconds > 0 ? engine().deltaTime() / slideSeconds : 1;
  t_ = std::clamp(t_ + (open ? step : -step), 0.0f, 1.0f);
  // Eases both ends: a t_ of 0.25 gives about 0.156, and 0.5 gives 0.5.
  const float e = t_ * t_ * (3 - 2 * t_);
  element()->anchoredPosition = closedPosition + (openPosition - closedPosition) * e;
}

void Arrange::Keep() {
  const Element* e = element();
  landscape = {e->anchor, e->pivot, e->anchoredPosition, e->size, {}, {}};
  portrait = landscape;
}

void Arrange::Layout() {
  Element* e = element();
  const int turn = engine().portrait() ? 1 : 0;
  const Place& p = turn ? portrait : landscape;
  if (turn != applied_) {
    applied_ = turn;
    e->anchor = p.anchor;
    e->pivot = p.pivot;
    e->anchoredPosition = p.pos;
    e->size = p.size;
  }
  if (p.share.x <= 0 && p.share.y <= 0) return;
  const Vec2 parent = e->parent() ? e->parent()->EffectiveSize() : engine().canvasSize();
  // A parent 1920 wide with share 0.5 and inset 40 gives 920.
  if (p.share.x > 0) e->size.x = parent.x * p.share.x - p.inset.x;
  if (p.share.y > 0) e->size.y = parent.y * p.share.y - p.inset.y;
}

void LayoutGroup::Apply(Element& self) const {
  std::vector<Element*> items;
  for (auto& ch : self.children())
    if (ch->shown() && !ch->ignoreLayout && !ch->destroyed()) items.push_back(ch.get());
  const bool horizontal = direction == Direction::Horizontal;
  float total = 0;
  for (Element* e : items) total += horizontal ? e->EffectiveSize().x : e->EffectiveSize().y;
  // The empty check matters because size() - 1 is unsigned and would wrap.
  if (!items.empty()) total += spacing * static_cast<float>(items.size() - 1);
  if (fitContent) {
    if (horizontal)
      self.size.x = total + 2 * padding;
    else
      self.size.y = total + 2 * padding;
  }
  const Vec2 own = self.EffectiveSize();
  // Seven items with perRow 3 make (7 + 2) / 3 = 3 rows, the last holding one; a count within
  // perRow takes the single-row branch below.
  if (horizontal && perRow > 0 && items.size() > static_cast<size_t>(perRow)) {
    // Rows of perRow from the top, each centred, the last one shorter; the rows centred.
    const size_t n = static_cast<size_t>(perRow), rows = (items.size() + n - 1) / n;
    float h = 0;
    for (Element* e : items) h = std::max(h, e->EffectiveSize().y);
    const float height = static_cast<float>(rows) * h + static_cast<float>(rows - 1) * rowSpacing;
    for (size_t r = 0; r < rows; ++r) {
      const size_t from = r * n, to = std::min(items.size(), from + n);
      float width = spacing * static_cast<float>(to - from - 1);
      for (size_t i = from; i < to; ++i) width += items[i]->EffectiveSize().x;
      float x = -width / 2;
      // Centre line of row r, with y growing upwards: three rows 100 high and 20 apart are 340 in
      // all, so the lines are at 120, 0 and -120.
      const float y = height / 2 - h / 2 - static_cast<float>(r) * (h + rowSpacing);
      for (size_t i = from; i < to; ++i) {
        Element* e = items[i];
        const Vec2 s = e->EffectiveSize();
        e->anchor = {0.5f, 0.5f};
        // x is the item's left edge; adding pivot.x of its width finds the pivot, and the y term
        // centres the item on the row's line whatever its pivot.
        e->anchoredPosition = {x + e->pivot.x * s.x, y + (e->pivot.y - 0.5f) * s.y};
        x += s.x + spacing;
      }
    }
  } else if (horizontal) {
    // Two items 100 wide with spacing 20 total 220, so their left edges are at -110 and 10.
    float x = -total / 2;
    for (Element* e : items) {
      const float w = e->EffectiveSize().x;
      e->anchor = {0.5f, 0.5f};
      e->anchoredPosition = {x + e->pivot.x * w, (e->pivot.y - 0.5f) * e->EffectiveSize().y};
      x += w + spacing;
    }
  } else {
    // From the top down.
    float y = fromStart ? own.y / 2 - padding : total / 2;
    for (Element* e : items) {
      const float h = e->EffectiveSize().y;
      e->anchor = {0.5f, 0.5f};
      // y is the item's top edge, so the pivot lies (1 - pivot.y) of the height below it.
      e->anchoredPosition = {(e->pivot.x - 0.5f) * e->EffectiveSize().x, y - (1 - e->pivot.y) * h};
      y -= h + spacing;
    }
  }
}

}  // namespace pt
