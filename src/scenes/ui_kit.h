#pragma once
// Building blocks for scene content: controls, arrangements for both turns of the canvas
// and worded texts, on the plain elements and the palette of platform/element_kit.h.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/element_kit.h"
#include "platform/engine.h"
#include "platform/scroll_view.h"
#include "platform/ui.h"

namespace pt {
class Language_TextController;
}

namespace pt::kit {

// Darkens a control's card while a pointer is held on it and nudges its label down, so a
// press shows before it is let go.
class PressLook : public ComponentOf<PressLook> {
 public:
  Image* card = nullptr;
  Element* label = nullptr;
  float darken = 0.78f;
  void Update() override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(card);
    m.Remap(label);
  }

 private:
  bool held_ = false;
  Color rest_;
};

// Gives e a pressed look on its own image (and label, when given).
PressLook* AddPressLook(Element* e, Element* label = nullptr);

// Draws a label in the Kai face while the interface is Chinese and in the interface face
// while it is English, so that Latin text never falls back to another face.
class LanguageFace : public ComponentOf<LanguageFace> {
 public:
  void Update() override;
};
void FaceByLanguage(Label* l);

// The words of a label in a template, which the scene's localiser cannot reach in the copies:
// each copy puts in the words of the language in force itself.
class LanguageWord : public ComponentOf<LanguageWord> {
 public:
  std::array<std::string, 2> words;  // Chinese, English
  void Update() override;
};

// The canvases the scenes' places are written for; a window of other proportions
// lengthens one side, and what is pinned to an edge moves with it.
inline constexpr Vec2 kLandscape{kDesignWidth, kDesignHeight};
inline constexpr Vec2 kPortrait{kDesignHeight, kDesignWidth};
// The site's notice strip stands this far above the bottom edge; the screens it may show
// over (the opening, the menu, the cover) keep the band under kNoticeBand free for it.
inline constexpr float kSiteNoticeGap = 14;
inline constexpr float kNoticeBand = 160;
// What a finger uses keeps this far from the window's edges: 10 CSS pixels on a phone, clear
// of a thumb round a rounded corner.
inline constexpr float kEdge = 30;

// e's arrangement, made on first use with both places where e stands now.
Arrange* Arranged(Element* e);
// Pins e to an anchor of its parent (an edge or a corner), in both turns, at the place it
// has on the landscape reference: the offset from the parent's centre becomes an offset
// from the anchor. The parent fills the canvas.
Arrange* Pin(Element* e, Vec2 anchor);
// e's place on the portrait canvas: pos from the anchor; a side of zero keeps the
// landscape one.
Arrange* Portrait(Element* e, Vec2 pos, Vec2 size = {}, Vec2 anchor = {0.5f, 0.5f});
// In both turns, the sides of e with a share above 0 follow the parent's, less inset.
Arrange* Share(Element* e, Vec2 share, Vec2 inset = {});
// On the portrait canvas, e stands in a column of the given width from `top` below the
// parent's top edge to `bottom` above its bottom edge, as long as the canvas is tall.
Arrange* PortraitColumn(Element* e, float top, float bottom, float width);

// A card screen (a result, a share form, a summary) uses the room a canvas longer than its
// reference gives (a 4:3 or 16:10 tablet, a tall phone, a wide one): along each side that is
// longer, every place and size in the panel stretches by the canvas's length over the
// reference's (up to 4:3's), so the cards, the gaps between their rows and the buttons grow
// with the screen while the text keeps its size. A button grows by half as much and a switch
// keeps its size (its track and its knob are drawn for it). Places come from each element's
// turn (Arrange) or from where it was built, so the stretch is the same at every layout; the
// parts of a button, a switch, a name field or a list are their own. Add it before
// a component of the panel that places its children after it (a row of buttons), and call
// Capture once the panel is built.
class FillLength : public ComponentOf<FillLength> {
 public:
  void Capture();
  // How much longer than the reference each side of the canvas is (1 to 4:3's).
  Vec2 Stretch() const;
  void Layout() override;
  void RemapReferences(const CloneMap& m) override;

 private:
  enum class Grow { Full, Half, None };
  struct Base {
    Element* element;
    Place landscape, portrait;
    Grow grow;
  };
  std::vector<Base> bases_;
};

// A list's columns on each turn of the canvas (its cells keep their size).
class ListTurn : public ComponentOf<ListTurn> {
 public:
  ScrollView* list = nullptr;
  int landscapeColumns = 2, portraitColumns = 1;
  Vec2 landscapeCell, portraitCell;  // a zero cell keeps the list's own
  void Layout() override;
  void RemapReferences(const CloneMap& m) override { m.Remap(list); }
};
ListTurn* TurnList(ScrollView* list, int landscapeColumns, int portraitColumns, Vec2 portraitCell = {});

// A root with a canvas, filling the engine's canvas.
Element* CanvasRoot(Engine& engine, const std::string& name, int sortOrder = 0);
// A panel (fade group) that fills its parent; hidden when shown is false.
Panel* PanelFill(Element* parent, const std::string& name, Color background, bool shown);
// A button: a card with a label child; fn runs on press.
Button* MakeButton(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                   std::function<void()> fn, Color card = kInk, Color textColor = kPaper, float fontSize = 52);
// Labels and buttons worded in both languages: each starts in Chinese and is registered
// with the scene's text localiser, which puts in the words of the language chosen.
struct Words {
  Language_TextController* texts = nullptr;
  float buttonFontSize = 52;  // a button's label size when the call gives none

  Label* Add(Label* l, const char* chs, const char* eng);
  Label* Text(Element* parent, const std::string& name, const char* chs, const char* eng, float size, Vec2 pos,
              Vec2 box, Color c = kInk, FontFace face = FontFace::Ui);
  Button* MakeButton(Element* parent, const std::string& name, const char* chs, const char* eng, Vec2 pos, Vec2 box,
                     std::function<void()> fn, Color card = kInk, Color text = kPaper,
                     std::optional<float> fontSize = std::nullopt);
};

// A picture at its proportions, width w, centred at pos.
Image* PictureBox(Element* parent, const std::string& name, const Picture& p, Vec2 pos, float w);

}  // namespace pt::kit
