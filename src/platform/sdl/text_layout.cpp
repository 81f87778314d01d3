#include "platform/sdl/text_layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/markup.h"
#include "platform/sdl/lru_cache.h"

namespace pt::sdl {

namespace {

struct Piece {
  std::string text;
  float size;  // canvas units, before fitting
};
using Line = std::vector<Piece>;

std::vector<Line> SplitLines(const std::string& text, float baseSize, bool markup) {
  std::vector<Line> lines(1);
  const std::vector<TextRun> runs = markup ? ParseSizeMarkup(text, baseSize) : std::vector<TextRun>{{text, baseSize}};
  for (const TextRun& run : runs) {
    size_t start = 0;
    while (true) {
      const size_t nl = run.text.find('\n', start);
      std::string piece = run.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      std::erase(piece, '\r');
      lines.back().push_back({std::move(piece), run.size});
      if (nl == std::string::npos) break;
      lines.emplace_back();
      start = nl + 1;
    }
  }
  if (lines.back().empty()) lines.back().push_back({"", baseSize});
  return lines;
}

int PixelSize(float size, float pixelsPerUnit, float fit) {
  return std::max(1, static_cast<int>(std::lround(size * pixelsPerUnit * fit)));
}

// The code point that starts at s[i], and the length of its UTF-8 sequence (a stray byte
// counts as one character of its own).
char32_t CodePointAt(const std::string& s, size_t i, size_t& length) {
  const auto b = static_cast<unsigned char>(s[i]);
  length = b < 0x80 ? 1 : b >> 5 == 0x6 ? 2 : b >> 4 == 0xE ? 3 : b >> 3 == 0x1E ? 4 : 1;
  if (i + length > s.size()) length = 1;
  if (length == 1) return b;
  char32_t cp = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool IsWide(char32_t c) {  // Chinese characters and their punctuation
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF) || c == 0x2026;
}

// Punctuation that stays with the character before it, or (opening) with the one after.
bool Closing(char32_t c) {
  return std::u32string_view(U"，。、：；！？）」』》〉…・,.:;!?)").find(c) != std::u32string_view::npos;
}
bool Opening(char32_t c) { return std::u32string_view(U"（「『《〈(").find(c) != std::u32string_view::npos; }

// The line cut into the pieces it may break between: after a space (kept with the word
// before it), and between Chinese characters.
std::vector<std::string> BreakPieces(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  char32_t before = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = 0;
    const char32_t c = CodePointAt(text, i, n);
    const bool breakHere = !current.empty() && c != U' ' &&
                           (before == U' ' || ((IsWide(before) || IsWide(c)) && !Closing(c) && !Opening(before)));
    if (breakHere) out.push_back(std::move(current)), current.clear();
    current.append(text, i, n);
    before = c;
    i += n;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A line of one run too wide for the box, broken into as few lines as fit it, as even in
// width as those allow (two halves rather than a full line and a word). Lines of several
// runs, and a line that fits, stay as they are; a single piece wider than the box too.
std::vector<Line> Wrap(const std::vector<Line>& lines, const LayoutRequest& rq, float fit, TextMeasurer& m) {
  std::vector<Line> out;
  for (const Line& line : lines) {
    if (line.size() != 1) {
      out.push_back(line);
      continue;
    }
    const Piece& p = line.front();
    const int px = PixelSize(p.size, rq.pixelsPerUnit, fit);
    if (p.text.empty() || static_cast<float>(m.Width(rq.face, p.text, px)) <= rq.boxWidth) {
      out.push_back(line);
      continue;
    }
    const std::vector<std::string> pieces = BreakPieces(p.text);
    std::vector<float> width, bare;  // with and without a trailing space
    for (const std::string& s : pieces) {
      width.push_back(static_cast<float>(m.Width(rq.face, s, px)));
      bare.push_back(static_cast<float>(m.Width(rq.face, TrimEnd(s), px)));
    }
    // Greedy lines no wider than limit: where each starts.
    auto starts = [&](float limit) {
      std::vector<size_t> at{0};
      float x = 0;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > at.back() && x + bare[i] > limit) at.push_back(i), x = 0;
        x += width[i];
      }
      return at;
    };
    // The narrowest limit that still gives as few lines evens them out.
    const size_t count = starts(rq.boxWidth).size();
    float lo = *std::max_element(bare.begin(), bare.end()), hi = rq.boxWidth;
    for (int k = 0; k < 12 && lo < hi; ++k) {
      const float mid = (lo + hi) / 2;
      (starts(mid).size() > count ? lo : hi) = mid;
    }
    const std::vector<size_t> at = starts(hi);
    for (size_t k = 0; k < at.size(); ++k) {
      std::string text;
      for (size_t i = at[k]; i < (k + 1 < at.size() ? at[k + 1] : pieces.size()); ++i) text += pieces[i];
      out.push_back({{TrimEnd(std::move(text)), p.size}});
    }
  }
  return out;
}

TextLayout Place(const std::vector<Line>& lines, const LayoutRequest& rq, float fit, TextMeasurer& m) {
  TextLayout out;
  out.fit = fit;
  struct LineBox {
    float width = 0;
    int ascent = 0, below = 0, lineSkip = 0;
    size_t first = 0, count = 0;
  };
  std::vector<LineBox> boxes;
  std::vector<PlacedRun> pieces;
  std::vector<int> ascents;
  for (const Line& line : lines) {
    LineBox lb;
    lb.first = pieces.size();
    for (const Piece& p : line) {
      const int px = PixelSize(p.size, rq.pixelsPerUnit, fit);
      const FontMetrics fm = m.Metrics(rq.face, px);
      const int w = p.text.empty() ? 0 : m.Width(rq.face, p.text, px);
      pieces.push_back({p.text, px, lb.width, 0, w});
      ascents.push_back(fm.ascent);
      lb.width += static_cast<float>(w);
      lb.ascent = std::max(lb.ascent, fm.ascent);
      lb.below = std::max(lb.below, fm.height - fm.ascent);
      lb.lineSkip = std::max(lb.lineSkip, fm.lineSkip);
    }
    lb.count = pieces.size() - lb.first;
    boxes.push_back(lb);
  }
  float height = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    height += static_cast<float>(i + 1 < boxes.size() ? boxes[i].lineSkip : boxes[i].ascent + boxes[i].below);
  float width = 0;
  for (auto& b : boxes) width = std::max(width, b.width);
  out.width = width;
  out.height = height;

  float top = 0;
  switch (rq.vAlign) {
    case VAlign::Top: top = 0; break;
    case VAlign::Middle: top = (rq.boxHeight - height) / 2; break;
    case VAlign::Bottom: top = rq.boxHeight - height; break;
  }
  for (const LineBox& b : boxes) {
    float left = 0;
    switch (rq.hAlign) {
      case HAlign::Left: left = 0; break;
      case HAlign::Center: left = (rq.boxWidth - b.width) / 2; break;
      case HAlign::Right: left = rq.boxWidth - b.width; break;
    }
    for (size_t i = b.first; i < b.first + b.count; ++i) {
      PlacedRun& p = pieces[i];
      if (p.text.empty()) continue;
      p.x += left;
      p.y = top + static_cast<float>(b.ascent - ascents[i]);
      out.runs.push_back(std::move(p));
    }
    top += static_cast<float>(b.lineSkip);
  }
  return out;
}

}  // namespace

size_t LayoutRequestHash::operator()(const LayoutRequest& r) const {
  size_t h = std::hash<std::string>{}(r.text);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<size_t>(r.face));
  mix(std::hash<float>{}(r.fontSize));
  mix(std::hash<float>{}(r.pixelsPerUnit));
  mix(std::hash<float>{}(r.boxWidth));
  mix(std::hash<float>{}(r.boxHeight));
  mix(static_cast<size_t>(r.hAlign) * 3 + static_cast<size_t>(r.vAlign));
  mix(r.bestFit);
  mix(r.markup);
  mix(r.wrap);
  return h;
}

size_t HeapBytes(const LayoutRequest& rq, const TextLayout& layout) {
  size_t bytes = HeapBytes(rq.text) + layout.runs.capacity() * sizeof(PlacedRun);
  for (const PlacedRun& run : layout.runs) bytes += HeapBytes(run.text);
  return bytes;
}

LayoutRequest RequestFor(const Label& l, float pixelsPerUnit, float boxWidth, float boxHeight) {
  return {l.text, l.face, l.fontSize, pixelsPerUnit, boxWidth, boxHeight, l.hAlign, l.vAlign, l.bestFit, l.richText,
          l.wrap};
}

TextLayout LayoutText(const LayoutRequest& rq, TextMeasurer& m) {
  const std::vector<Line> lines = SplitLines(rq.text, rq.fontSize, rq.markup);
  auto layout = [&](float f) { return Place(rq.wrap ? Wrap(lines, rq, f, m) : lines, rq, f, m); };
  float fit = 1;
  TextLayout best = layout(fit);
  if (!rq.bestFit) return best;
  // Sizes are whole pixels and hinting is not linear, so shrink in steps until it fits.
  constexpr float kSlack = 0.5f;
  for (int i = 0; i < 24; ++i) {
    const bool fitsW = best.width <= rq.boxWidth + kSlack;
    const bool fitsH = best.height <= rq.boxHeight + kSlack;
    if (fitsW && fitsH) break;
    float ratio = 1;
    if (!fitsW && best.width > 0) ratio = std::min(ratio, rq.boxWidth / best.width);
    if (!fitsH && best.height > 0) ratio = std::min(ratio, rq.boxHeight / best.height);
    const float next = fit * std::min(ratio, 0.97f);
    bool allSmallest = true;
    for (auto& line : lines)
      for (auto& p : line)
        if (PixelSize(p.size, rq.pixelsPerUnit, fit) > 1) allSmallest = false;
    if (allSmallest || next <= 0) break;
    fit = next;
    best = layout(fit);
  }
  return best;
}

}  // namespace pt::sdl
