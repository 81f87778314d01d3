/*
 * Turns one poem into rows of single-character labels inside a scrolled view. Open fetches the
 * poem's text and Rebuild lays it out: MeasureCard picks one cell size for the whole card,
 * CardRows cuts the lines with WrapLine and pairs characters with readings, and the labels are
 * then placed cell by cell. Update compares the card's size, the canvas scale and the aid with
 * those of the last build and rebuilds on a difference, or when the font or the readings have
 * come. Measuring, cutting and placing must count cells alike, or rows would overrun the view.
 */
#include "game/poem_card.h"

#include <algorithm>
#include <cmath>

#include "core/controller.h"
#include "platform/element_kit.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/state_report.h"
#include "poems/pinyin.h"
#include "poems/poem_library.h"
#include "poems/poem_text.h"
#include "text/utf.h"

namespace pt {

namespace {

constexpr float kPunctuationCell = 0.5f;  // a mark's cell, in character cells
constexpr float kRowGap = 12;

// The characters of a UTF-8 line, one string each.
std::vector<std::string> Characters(const std::string& line) {
  std::vector<std::string> out;
  const std::u16string u = ToU16(line);
  for (size_t i = 0; i < u.size(); ++i) {
    // A high surrogate takes the unit after it along: cut in two, a character beyond U+FFFF would
    // give two strings that cannot be drawn.
    const bool pair = i + 1 < u.size() && u[i] >= 0xD800 && u[i] < 0xDC00;
    out.push_back(ToU8(u.substr(i, pair ? 2 : 1)));
    if (pair) ++i;
  }
  return out;
}

// Whatever ReadRuns finds no run in counts as a mark: it takes half a cell, and a row may end
// after it.
bool IsRead(const std::string& ch) {
  const std::vector<std::string> runs = ReadRuns(ch);
  return !runs.empty();
}

// Seven characters and a closing mark make 7.5 cells.
float Cells(const std::string& line) {
  float cells = 0;
  for (const std::string& ch : Characters(line)) cells += IsRead(ch) ? 1 : kPunctuationCell;
  return cells;
}

// A character or a reading of the card: the poem's text as it stands, no mark-up.
Label* AddLabel(Element* parent, const std::string& name, const std::string& text, float size, Vec2 pos, Vec2 box,
                Color c, FontFace face) {
  Label* l = kit::Text(parent, name, text, size, pos, box, c, face);
  l->richText = false;
  return l;
}

}  // namespace

PoemCardText CardText(const std::string& title, const std::string& author, const std::string& content) {
  PoemCardText t{title, author, {}};
  // Empty pieces are dropped, such as the one after a closing |, so they make no blank rows.
  for (const std::u16string& clause : Split(MarkClauses(ToU16(content)), u"|"))
    if (!clause.empty()) t.lines.push_back(ToU8(clause));
  return t;
}

// Without the aid, a view 1000 wide and a minText of 0 give a smallest cell of 84, so 11.9 cells a
// row. A widest line of 7.5 cells would allow 133, the upper limit brings that down to 112, and
// the glyph is then 96.3.
CardMetrics MeasureCard(float viewWidth, const std::vector<std::string>& lines, bool aid, float minText) {
  // With the aid a cell holds the longest syllable ("zhuàng") at the reading size.
  const float minCell = std::max(aid ? 130.0f : 84.0f, aid ? minText * 3.3f : minText / 0.86f);
  // minText can push the smallest cell past the usual largest, as 50 * 3.3 = 165 against 150 with
  // the aid. The limit rises with it because std::clamp needs a lower bound that is not above the
  // upper one.
  const float maxCell = std::max(aid ? 150.0f : 112.0f, minCell);
  CardMetrics m;
  m.rowCells = viewWidth / minCell;
  // The widest row once the lines are cut at the smallest cell sets the cell for all.
  float widest = 1;
  for (const std::string& l : lines)
    for (const std::string& row : WrapLine(l, m.rowCells)) widest = std::max(widest, Cells(row));
  m.cellWidth = std::clamp(viewWidth / widest, minCell, maxCell);
  // The factors 3.3 and 0.86 mirror those in minCell and keep the reading, or the glyph without
  // the aid, at minText or more. Change them in both places together.
  m.glyph = aid ? m.cellWidth * 0.68f : m.cellWidth * 0.86f;
  m.reading = aid ? m.cellWidth / 3.3f : 0;
  m.rowHeight = aid ? m.reading * 1.3f + m.glyph * 1.12f : m.glyph * 1.2f;
  return m;
}

std::vector<std::string> WrapLine(const std::string& line, float rowCells) {
  const std::vector<std::string> chars = Characters(line);
  std::vector<std::string> rows;
  for (size_t i = 0; i < chars.size();) {
    // As many characters as the row's cells hold (one at least).
    size_t n = 0;
    float used = 0;
    while (i + n < chars.size()) {
      const float cell = IsRead(chars[i + n]) ? 1 : kPunctuationCell;
      // The first character is taken even when it is wider than the row, so the outer loop moves
      // on each time. The small slack keeps rounding from pushing out a cell that just fits.
      if (n > 0 && used + cell > rowCells + 1e-3f) break;
      used += cell;
      ++n;
    }
    if (i + n < chars.size()) {
      // A row ends after a mark in its second half where there is one (a phrase stays whole),
      // and a mark never starts a row: it stays with the words it closes.
      size_t cut = 0;
      // Searches back from the row's end: with n = 7 it tries places 7 down to 4, so a cut leaves
      // more than half of the row.
      for (size_t k = n; k > n / 2 && cut == 0; --k)
        if (!IsRead(chars[i + k - 1])) cut = k;
      if (cut > 0)
        n = cut;
      else if (!IsRead(chars[i + n]) && n > 1)
        --n;
    }
    std::string row;
    for (size_t k = i; k < i + n; ++k) row += chars[k];
    rows.push_back(std::move(row));
    i += n;
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

std::vector<CardRow> CardRows(const std::vector<std::string>& lines, float rowCells, const PinyinTable* table) {
  std::vector<CardRow> rows;
  for (size_t li = 0; li < lines.size(); ++li) {
    // Read whole, then cut: a run the table knows may go on in the next row.
    const std::vector<std::string> readings = table ? table->Readings(lines[li]) : std::vector<std::string>{};
    size_t at = 0;  // the line's characters in the rows before
    for (const std::string& text : WrapLine(lines[li], rowCells)) {
      CardRow row{li, Characters(text), {}};
      // If the first row took 5 characters, the second row starts at readings[5]. This relies on
      // Readings giving one entry for each string that Characters makes; past its end a character
      // gets an empty reading.
      if (table)
        for (size_t i = 0; i < row.chars.size(); ++i)
          row.readings.push_back(at + i < readings.size() ? readings[at + i] : std::string());
      at += row.chars.size();
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

bool PoemCardController::Open(int theme, int poemNo) {
  Controller* c = Controller::instate;
  if (!c || !c->poemName || !c->poemContent || theme < 0 || poemNo < 0 ||
      static_cast<size_t>(theme) >= c->poemName->size() || static_cast<size_t>(theme) >= c->poemContent->size())
    return false;
  const std::vector<PoemTitle> titles = PoemTitles((*c->poemName)[static_cast<size_t>(theme)]);
  const std::vector<std::string> texts = Split((*c->poemContent)[static_cast<size_t>(theme)], "|");
  const auto n = static_cast<size_t>(poemNo);
  // Both lists are checked before anything changes, so a failed Open leaves the card as it was.
  if (n >= titles.size() || n >= texts.size()) return false;
  text_ = CardText(titles[n].title, titles[n].author, texts[n]);
  element()->SetShown(true);
  builtSize_ = {0, 0};  // built afresh on the next pass, at the top
  Rebuild();
  // Rebuild restores the old scroll offset, so the return to the top has to come after it.
  if (view) view->SetOffset(0);
  return true;
}

void PoemCardController::Close() { element()->SetShown(false); }

void PoemCardController::OnAid(bool on) {
  if (Controller* c = Controller::instate) c->SetPinyin(on);
  Rebuild();
}

void PoemCardController::Update() {
  const Controller* c = Controller::instate;
  const bool aid = c && c->isPinyin;
  if (aidToggle) aidToggle->SetIsOn(aid);
  const Vec2 size = element()->EffectiveSize();
  // ReadingsCame stands last because it moves its own timer and asks for the table: it runs only
  // when nothing else calls for a rebuild.
  if (size.x != builtSize_.x || size.y != builtSize_.y || aid != builtAid_ ||
      engine().canvasScale() != builtScale_ || (waiting_ && !GlyphsComing()) || ReadingsCame())
    Rebuild();
}

// Once HasPinyin is true the search is over, so the table's arrival causes one rebuild and not one
// on each pass.
bool PoemCardController::ReadingsCame() {
  Controller* c = Controller::instate;
  if (!c || !builtAid_ || waiting_ || c->HasPinyin() || engine().time() < nextReadingsLook_) return false;
  nextReadingsLook_ = engine().time() + 1;
  c->Pinyin();
  return c->HasPinyin();
}

// Without a site service there is no font to wait for, and the card is built at once.
bool PoemCardController::GlyphsComing() const {
  Site* site = engine().services().site;
  if (!site) return false;
  std::string text = text_.title + text_.author;
  for (const std::string& l : text_.lines) text += l;
  return site->PoemGlyphsComing(text);
}

void PoemCardController::Rebuild() {
  if (!view || !view->content) return;
  Controller* c = Controller::instate;
  const bool aid = c && c->isPinyin;
  const Vec2 size = element()->EffectiveSize();
  // Noted before the return for a missing font below: a build that only shows the loading sign
  // must count as built too, or Update would rebuild on each pass.
  builtSize_ = size;
  builtAid_ = aid;
  builtScale_ = engine().canvasScale();
  // A phone shows the canvas small: no text under 14 window pixels (CSS pixels in the browser).
  constexpr float kMinTextPixels = 14, kSmallestBarText = 46;
  // At a canvas scale of 0.25, 14 pixels take 56 units, so k is 56 / 46 = 1.22 and the bar's 170
  // becomes 207. At 0.5 they take 28, and k stays 1.
  const float minText = builtScale_ > 0 ? kMinTextPixels / builtScale_ : 0;
  const float k = std::max(1.0f, minText / kSmallestBarText);
  ScaleBar(k);
  // The bar along the top and the view under it follow the card's size (the canvas's shape).
  const float kBar = 170 * k;
  constexpr float kMargin = 30;
  if (topBar) {
    topBar->anchor = {0.5f, 1};
    topBar->pivot = {0.5f, 1};
    topBar->anchoredPosition = {0, -20};
    topBar->size = {size.x - 2 * kMargin, kBar - 40 * k};
  }
  Element* v = view->element();
  v->anchor = {0.5f, 1};
  v->pivot = {0.5f, 1};
  v->anchoredPosition = {0, -kBar};
  v->size = {size.x - 2 * kMargin, std::max(0.0f, size.y - kBar - kMargin)};

  const float progress = view->offset();
  // Copied first, so that the loop below does not walk a list that Destroy may change.
  std::vector<Element*> old;
  for (auto& row : view->content->children()) old.push_back(row.get());
  for (Element* row : old) engine().Destroy(row);
  // No row while the poem face's font is coming: its characters would be drawn blank.
  waiting_ = GlyphsComing();
  if (loading) loading->SetShown(waiting_);
  if (waiting_) {
    rows_ = 0;
    view->Layout();
    view->SetOffset(0);
    return;
  }
  std::vector<std::pair<std::string, Color>> lines;
  if (!text_.title.empty()) lines.emplace_back(text_.title, kit::kVermilion);
  if (!text_.author.empty()) lines.emplace_back(text_.author, kit::kInkSoft);
  for (const std::string& l : text_.lines) lines.emplace_back(l, kit::kInk);
  // Keeps the order of lines, because a row's line number picks its colour from there.
  std::vector<std::string> plain;
  for (const auto& l : lines) plain.push_back(l.first);
  const float width = v->size.x - 40;
  const CardMetrics m = MeasureCard(width, plain, aid, minText);
  const PinyinTable* table = aid && c ? &c->Pinyin() : nullptr;

  rows_ = 0;
  for (const CardRow& r : CardRows(plain, m.rowCells, table)) {
    Element* row = view->content->CreateChild("Line" + std::to_string(rows_++));
    float total = 0;
    for (const std::string& ch : r.chars) total += (IsRead(ch) ? 1 : kPunctuationCell) * m.cellWidth;
    // Positions count from the row's centre: five characters and a mark at cell 112 are 616 wide,
    // so x starts at -308 and the first character is centred at -252.
    float x = -total / 2;
    // With the aid the top 1.3 reading sizes of the row belong to the reading, so the glyph's
    // centre drops by half of that.
    const float glyphY = aid ? -(m.reading * 1.3f) / 2 : 0;
    for (size_t i = 0; i < r.chars.size(); ++i) {
      const float w = (IsRead(r.chars[i]) ? 1 : kPunctuationCell) * m.cellWidth;
      AddLabel(row, "Char" + std::to_string(i), r.chars[i], m.glyph, {x + w / 2, glyphY}, {w, m.glyph * 1.12f},
               lines[r.line].second, FontFace::Poem);
      if (i < r.readings.size() && !r.readings[i].empty())
        AddLabel(row, "Reading" + std::to_string(i), r.readings[i], m.reading,
                 {x + w / 2, m.rowHeight / 2 - m.reading * 0.65f}, {m.cellWidth, m.reading * 1.3f}, kit::kInkSoft,
                 FontFace::Ui);
      x += w;
    }
  }
  view->cellSize = {width, m.rowHeight};
  view->spacing = {0, kRowGap};
  view->padding = 24;
  view->Layout();
  view->SetOffset(progress);
}

// Scales from the sizes noted on the first call, so a k of 1.2 followed by 1.5 gives 1.5 and not
// 1.8. The first call must therefore find the bar as built. bar_ holds plain pointers, so the
// bar's elements must outlive their use here, and elements added later are not scaled.
void PoemCardController::ScaleBar(float k) {
  if (!topBar) return;
  if (bar_.empty()) {
    std::vector<Element*> todo{topBar};
    while (!todo.empty()) {
      Element* e = todo.back();
      todo.pop_back();
      const Label* l = e->GetComponent<Label>();
      bar_.push_back({e, e->size, e->anchoredPosition, l ? l->fontSize : 0});
      for (auto& ch : e->children()) todo.push_back(ch.get());
    }
  }
  for (const BarPart& p : bar_) {
    if (p.e == topBar) continue;  // sized with the card
    p.e->size = {p.size.x * k, p.size.y * k};
    p.e->anchoredPosition = {p.pos.x * k, p.pos.y * k};
    if (auto* l = p.e->GetComponent<Label>()) l->fontSize = p.font * k;
  }
}

void PoemCardController::ReportState(StateReport& report) const {
  const Controller* c = Controller::instate;
  report.Section("PoemCard")
      .Add("open", IsOpen() ? 1 : 0)
      .Add("title", text_.title)
      .Add("lines", static_cast<int>(text_.lines.size()))
      .Add("rows", rows_)
      .Add("waiting", waiting_ ? 1 : 0)
      .Add("aid", c && c->isPinyin ? 1 : 0)
      .Add("offset", view ? view->offset() : 0.0f)
      .Add("maxOffset", view ? view->maxOffset() : 0.0f);
}

}  // namespace pt
