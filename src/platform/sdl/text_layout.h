#pragma once
// Lays out a label's text in window pixels: size mark-up runs, lines on "\n" (and, when asked,
// where a line is too wide), alignment in the label's rectangle and shrinking to fit.
// Measuring is left to a TextMeasurer so the layout can be checked without fonts.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace pt::sdl {

struct FontMetrics {
  int ascent = 0;    // baseline below the top of a line, pixels
  int height = 0;    // ascent plus descent
  int lineSkip = 0;  // baseline to baseline
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Advance width of text (no line breaks) at a pixel size.
  virtual int Width(FontFace face, std::string_view text, int px) = 0;
  virtual FontMetrics Metrics(FontFace face, int px) = 0;
};

// One piece of text drawn at one pixel size. (x, y) is the top-left corner of the piece
// relative to the top-left corner of the label's box, y down.
struct PlacedRun {
  std::string text;
  int px = 0;
  float x = 0, y = 0;
  int width = 0;
  friend bool operator==(const PlacedRun&, const PlacedRun&) = default;
};

struct TextLayout {
  std::vector<PlacedRun> runs;  // empty pieces are left out
  float fit = 1;                // shrink factor applied to every size
  float width = 0, height = 0;  // of the whole block, pixels
};

struct LayoutRequest {
  std::string text;  // with <size=N> mark-up, UTF-8
  FontFace face = FontFace::Ui;
  float fontSize = 0;       // canvas units
  float pixelsPerUnit = 1;  // window pixels per canvas unit
  float boxWidth = 0, boxHeight = 0;  // pixels
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  bool bestFit = false;
  bool markup = true;  // false: "<size=N>" is text like any other
  bool wrap = false;   // a line too wide for the box breaks into lines before anything shrinks
  friend bool operator==(const LayoutRequest&, const LayoutRequest&) = default;
};

struct LayoutRequestHash {
  size_t operator()(const LayoutRequest& r) const;
};

// What drawing a label in a box of window pixels asks the layout for.
LayoutRequest RequestFor(const Label& label, float pixelsPerUnit, float boxWidth, float boxHeight);

TextLayout LayoutText(const LayoutRequest& request, TextMeasurer& measurer);

// Heap bytes a request and its layout hold beyond the two objects themselves (their texts
// and the layout's pieces): what keeping them costs, with a cache's own entry.
size_t HeapBytes(const LayoutRequest& request, const TextLayout& layout);

}  // namespace pt::sdl
