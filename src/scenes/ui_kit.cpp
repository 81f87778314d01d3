/*
 * Builds the scenes' controls and keeps them fitted to either turn of the canvas. The builder
 * functions run while a scene is put together and record places in an Arrange, which Arranged
 * makes from where the element stands at that moment, so position and size must be set first.
 * FillLength and ListTurn then read the engine's turn at layout and write positions, sizes or
 * columns, while the press and language components poll their state in Update.
 */
#include "scenes/ui_kit.h"

#include <algorithm>

#include "core/controller.h"
#include "opening/language.h"

namespace pt::kit {

void PressLook::Update() {
  const bool held = engine().IsPressed(element());
  // Acts only when the state changes, so shade and nudge are applied once and undone once; without
  // a card the label stays still too.
  if (held == held_ || !card) return;
  held_ = held;
  if (held) {
    // Taken afresh at each press, so a colour set between presses survives; one set during a press
    // is overwritten on release.
    rest_ = card->color;
    // A dark card is lightened instead: darkening ink would not show.
    const bool dark = 0.2126f * rest_.r + 0.7152f * rest_.g + 0.0722f * rest_.b < 0.25f;
    // With darken at 0.78, a light card's channel of 0.9 drops to 0.702, and a dark card's 0.1
    // rises to 0.298.
    auto shade = [&](float c) { return dark ? c + (1 - c) * (1 - darken) : c * darken; };
    card->color = {shade(rest_.r), shade(rest_.g), shade(rest_.b), rest_.a};
  } else {
    card->color = rest_;
  }
  if (label) label->anchoredPosition.y += held ? -4.0f : 4.0f;
}

void LanguageFace::Update() {
  if (auto* l = element()->GetComponent<Label>())
    l->face = Controller::instate && Controller::instate->lng == Lng::Eng ? FontFace::Ui : FontFace::Poem;
}

void LanguageWord::Update() {
  if (auto* l = element()->GetComponent<Label>())
    l->text = words[Controller::instate && Controller::instate->lng == Lng::Eng ? 1 : 0];
}

void FaceByLanguage(Label* l) {
  l->face = FontFace::Poem;
  l->element()->AddComponent<LanguageFace>();
}

PressLook* AddPressLook(Element* e, Element* label) {
  auto* look = e->AddComponent<PressLook>();
  look->card = e->GetComponent<Image>();
  look->label = label;
  return look;
}

Arrange* Arranged(Element* e) {
  if (auto* a = e->GetComponent<Arrange>()) return a;
  auto* a = e->AddComponent<Arrange>();
  a->Keep();
  return a;
}

// Reads the landscape place as an offset from the centre, so call it once, and before Portrait,
// whose place it would overwrite.
Arrange* Pin(Element* e, Vec2 anchor) {
  Arrange* a = Arranged(e);
  // On a canvas 1920 wide, anchor x 1 lies 960 right of centre, so an element at 800 gets the
  // offset -160.
  const Vec2 from = {(anchor.x - 0.5f) * kLandscape.x, (anchor.y - 0.5f) * kLandscape.y};
  const Vec2 pos = a->landscape.pos - from;
  for (Place* p : {&a->landscape, &a->portrait}) {
    p->anchor = anchor;
    p->pos = pos;
  }
  return a;
}

Arrange* Portrait(Element* e, Vec2 pos, Vec2 size, Vec2 anchor) {
  Arrange* a = Arranged(e);
  a->portrait.anchor = anchor;
  a->portrait.pos = pos;
  if (size.x > 0) a->portrait.size.x = size.x;
  if (size.y > 0) a->portrait.size.y = size.y;
  return a;
}

Arrange* Share(Element* e, Vec2 share, Vec2 inset) {
  Arrange* a = Arranged(e);
  for (Place* p : {&a->landscape, &a->portrait}) {
    p->share = share;
    p->inset = inset;
  }
  return a;
}

Arrange* PortraitColumn(Element* e, float top, float bottom, float width) {
  Arrange* a = Arranged(e);
  a->portrait.anchor = {0.5f, 1};
  a->portrait.pivot = {0.5f, 1};
  a->portrait.pos = {0, -top};
  a->portrait.size = {width, a->portrait.size.y};
  a->portrait.share = {0, 1};
  // The height is the parent's less both gaps: top 200 and bottom 100 on a canvas 1920 tall leave
  // 1620.
  a->portrait.inset = {0, top + bottom};
  return a;
}

// Call before the first layout: an element without an Arrange is recorded as it stands, and
// stretched values would become its base.
void FillLength::Capture() {
  bases_.clear();
  auto walk = [&](auto&& self, Element* e) -> void {
    for (auto& ch : e->children()) {
      Element* c = ch.get();
      const Arrange* a = c->GetComponent<Arrange>();
      const Place built{c->anchor, c->pivot, c->anchoredPosition, c->size, {}, {}};
      const Grow grow = c->GetComponent<Toggle>()                                      ? Grow::None
                        : c->GetComponent<Button>() || c->GetComponent<InputField>() ? Grow::Half
                                                                                     : Grow::Full;
      bases_.push_back({c, a ? a->landscape : built, a ? a->portrait : built, grow});
      // Descends only through plain elements, so the insides of buttons, switches, fields and
      // lists are never recorded.
      if (grow == Grow::Full && !c->GetComponent<ScrollView>()) self(self, c);
    }
  };
  walk(walk, element());
}

Vec2 FillLength::Stretch() const {
  const Vec2 canvas = engine().canvasSize(), ref = engine().portrait() ? kPortrait : kLandscape;
  constexpr float kMost = 4.0f / 3;
  // Against a 1920 by 1080 reference, a 1920 by 1200 canvas gives 1 and about 1.11; a shorter side
  // never shrinks anything.
  return {std::clamp(canvas.x / ref.x, 1.0f, kMost), std::clamp(canvas.y / ref.y, 1.0f, kMost)};
}

// Multiplies the captured places, not the current ones, so repeated layouts do not compound.
void FillLength::Layout() {
  const Vec2 k = Stretch();
  const Vec2 half = {(1 + k.x) / 2, (1 + k.y) / 2};
  const bool portrait = engine().portrait();
  for (const Base& b : bases_) {
    const Place& p = portrait ? b.portrait : b.landscape;
    Element* e = b.element;
    e->anchoredPosition = {p.pos.x * k.x, p.pos.y * k.y};
    if (e->stretch || b.grow == Grow::None) continue;
    const Vec2 g = b.grow == Grow::Half ? half : k;
    // A side with a share already follows the parent, so only fixed sides are scaled here.
    if (p.share.x <= 0) e->size.x = p.size.x * g.x;
    if (p.share.y <= 0) e->size.y = p.size.y * g.y;
  }
}

void FillLength::RemapReferences(const CloneMap& m) {
  for (Base& b : bases_) m.Remap(b.element);
}

void ListTurn::Layout() {
  if (!list) return;
  const bool portrait = engine().portrait();
  list->columns = portrait ? portraitColumns : landscapeColumns;
  const Vec2 cell = portrait ? portraitCell : landscapeCell;
  // A cell with either side zero leaves the list's current size in place.
  if (cell.x > 0 && cell.y > 0) list->cellSize = cell;
}

ListTurn* TurnList(ScrollView* list, int landscapeColumns, int portraitColumns, Vec2 portraitCell) {
  auto* t = list->element()->AddComponent<ListTurn>();
  t->list = list;
  t->landscapeColumns = landscapeColumns;
  t->portraitColumns = portraitColumns;
  // Taken from the list as it is now, so set its cellSize before this call.
  t->landscapeCell = list->cellSize;
  t->portraitCell = portraitCell;
  return t;
}

Element* CanvasRoot(Engine& engine, const std::string& name, int sortOrder) {
  Element* root = engine.CreateRoot(name);
  root->stretch = true;  // the engine's canvas, whatever its shape
  root->AddComponent<Canvas>()->sortOrder = sortOrder;
  return root;
}

Panel* PanelFill(Element* parent, const std::string& name, Color background, bool shown) {
  Element* e = parent->CreateChild(name);
  e->stretch = true;
  // A fully transparent background gets no Image, so do not look for one on such a panel.
  if (background.a > 0) e->AddComponent<Image>()->color = background;
  e->SetShown(shown);
  return e->AddComponent<Panel>();
}

Button* MakeButton(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                   std::function<void()> fn, Color card, Color textColor, float fontSize) {
  Element* e = Box(parent, name, pos, size, card);
  e->GetComponent<Image>()->cornerRadius = 18;
  auto* b = e->AddComponent<Button>();
  if (fn) b->AddListener(std::move(fn));
  // VersionNotice finds this label by the name "Text", so the name must stay.
  Label* l = Text(e, "Text", text, fontSize, {0, 0}, {size.x - 24, size.y - 12}, textColor);
  l->element()->stretch = false;
  AddPressLook(e, l->element());
  return b;
}

Label* Words::Add(Label* l, const char* chs, const char* eng) {
  l->text = chs;
  // Needs texts to be set, since every worded label goes through it.
  return texts->AddWorded(l, chs, eng);
}

Label* Words::Text(Element* parent, const std::string& name, const char* chs, const char* eng, float size, Vec2 pos,
                   Vec2 box, Color c, FontFace face) {
  return Add(kit::Text(parent, name, chs, size, pos, box, c, face), chs, eng);
}

Button* Words::MakeButton(Element* parent, const std::string& name, const char* chs, const char* eng, Vec2 pos,
                          Vec2 box, std::function<void()> fn, Color card, Color text, std::optional<float> fontSize) {
  Button* b =
      kit::MakeButton(parent, name, chs, pos, box, std::move(fn), card, text, fontSize.value_or(buttonFontSize));
  Add(b->element()->GetComponentInChildren<Label>(), chs, eng);
  return b;
}

Image* PictureBox(Element* parent, const std::string& name, const Picture& p, Vec2 pos, float w) {
  // Without a loaded picture the box is a third as high as wide, which also avoids dividing by
  // zero.
  const float h = p.width > 0 ? w * static_cast<float>(p.height) / static_cast<float>(p.width) : w / 3;
  Element* e = Placed(parent, name, pos, {w, h});
  auto* img = e->AddComponent<Image>();
  img->picture = p;
  img->hitTarget = false;
  return img;
}

}  // namespace pt::kit
