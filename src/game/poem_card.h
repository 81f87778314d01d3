#pragma once
// The poem card: a solved poem shown whole for reading, over the screen it was opened
// from (the result card, or a solved poem's row in the poem list). Title, author and one
// clause a line in the poem face, scrolled by drag or wheel when longer than the card;
// the reading aid puts each character's pinyin above it. Opening and closing it changes
// nothing of the screen below. Where the poem face's full font is still on its way (the
// browser), the card says it is loading until the poem's characters can be drawn.
#include <string>
#include <vector>

#include "platform/scroll_view.h"
#include "platform/ui.h"

namespace pt {

// The lines the card shows: the title, the author, then the text cut after each clause
// mark (the mark stays on its clause).
struct PoemCardText {
  std::string title;
  std::string author;
  std::vector<std::string> lines;
};
PoemCardText CardText(const std::string& title, const std::string& author, const std::string& content);

// How the card's lines are cut and sized for a view width: every character has a cell of
// cellWidth (a mark half of one), glyph and reading sizes follow the cell, and a line too
// long for the width at the smallest cell goes on in the next row.
struct CardMetrics {
  float cellWidth = 0;
  float glyph = 0;
  float reading = 0;  // 0 without the aid
  float rowHeight = 0;
  float rowCells = 0;  // the cells a row holds at most (a mark counts half)
};
// minText is the smallest text size in canvas units that the window shows at a readable size:
// cells grow (and lines wrap sooner) so that no reading is smaller.
CardMetrics MeasureCard(float viewWidth, const std::vector<std::string>& lines, bool aid, float minText = 0);
// A line cut into rows of at most rowCells cells.
std::vector<std::string> WrapLine(const std::string& line, float rowCells);

class PinyinTable;
// One row of the card: its line, its characters and, with a table, their readings.
struct CardRow {
  size_t line = 0;
  std::vector<std::string> chars;
  std::vector<std::string> readings;  // empty without a table; "" for a character not read
};
// The rows of the lines, each line read whole before it is cut.
std::vector<CardRow> CardRows(const std::vector<std::string>& lines, float rowCells, const PinyinTable* table);

class PoemCardController : public ComponentOf<PoemCardController> {
 public:
  ScrollView* view = nullptr;
  Element* topBar = nullptr;  // the close button and the aid's switch, along the card's top
  Toggle* aidToggle = nullptr;
  Element* loading = nullptr;  // shown instead of the lines while their glyphs are coming

  // Shows poem poemNo of theme (both from 0) from the library; false, and nothing shown,
  // when the library has no such poem.
  bool Open(int theme, int poemNo);
  void Close();
  bool IsOpen() const { return element()->shown(); }
  // Open, and the lines wait for the poem face's font.
  bool Waiting() const { return IsOpen() && waiting_; }
  // The switch was pressed: the aid on or off, kept in the prefs.
  void OnAid(bool on);

  void Update() override;
  void ReportState(StateReport& report) const override;
  void RemapReferences(const CloneMap& m) override {
    m.Remap(topBar);
    m.Remap(aidToggle);
    m.Remap(loading);
  }

 private:
  void Rebuild();
  // Whether some character of the card's text has no glyph yet (the site's font to come).
  bool GlyphsComing() const;
  // Whether the reading aid's table, missing when the card was built with the aid on, has
  // come since (looked for once a second).
  bool ReadingsCame();
  // The bar's elements as built, which it is scaled from on a small canvas.
  struct BarPart {
    Element* e;
    Vec2 size, pos;
    float font;
  };
  std::vector<BarPart> bar_;
  void ScaleBar(float k);
  PoemCardText text_;
  bool builtAid_ = false;
  Vec2 builtSize_{0, 0};
  float builtScale_ = 0;
  int rows_ = 0;
  bool waiting_ = false;
  double nextReadingsLook_ = 0;  // while the reading aid's table is missing, when to look again
};

}  // namespace pt
