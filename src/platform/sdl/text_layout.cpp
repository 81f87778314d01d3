#include "platform/sdl/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/markup.h"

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
  return h;
}

LayoutRequest RequestFor(const Label& l, float pixelsPerUnit, float boxWidth, float boxHeight) {
  return {l.text, l.face, l.fontSize, pixelsPerUnit, boxWidth, boxHeight, l.hAlign, l.vAlign, l.bestFit, l.richText};
}

TextLayout LayoutText(const LayoutRequest& rq, TextMeasurer& m) {
  const std::vector<Line> lines = SplitLines(rq.text, rq.fontSize, rq.markup);
  float fit = 1;
  TextLayout best = Place(lines, rq, fit, m);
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
    best = Place(lines, rq, fit, m);
  }
  return best;
}

}  // namespace pt::sdl
