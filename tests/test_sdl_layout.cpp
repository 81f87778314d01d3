// The SDL back end's pure pieces: letter-boxing, the least-recently-used cache, text
// layout (with a fake measurer) and the command-line table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "platform/letterbox.h"
#include "platform/sdl/lru_cache.h"
#include "platform/sdl/text_layout.h"

namespace pt::sdl {
namespace {

// ---------------------------------------------------------------- letterbox

TEST(Letterbox, FitsAndCentresTheCanvas) {
  const struct {
    int w, h;
    float scale, offX, offY;
  } cases[] = {
      {1920, 1080, 1, 0, 0},
      {1280, 720, 2.0f / 3, 0, 0},
      {2560, 1080, 1, 320, 0},       // wide window: bars left and right
      {1920, 1440, 1, 0, 180},       // tall window: bars top and bottom
      {1000, 1000, 1000.0f / 1920, 0, 218},  // (1000 - 562.5) / 2 rounded down
      {641, 360, 1.0f / 3, 0, 0},    // one spare pixel: the corner stays on a whole pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Letterbox lb = Letterbox::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(lb.scale, c.scale);
    EXPECT_FLOAT_EQ(lb.offsetX, c.offX);
    EXPECT_FLOAT_EQ(lb.offsetY, c.offY);
    const PixelRect area = lb.CanvasArea();
    EXPECT_LE(area.x + area.w, static_cast<float>(c.w) + 1e-3f);
    EXPECT_LE(area.y + area.h, static_cast<float>(c.h) + 1e-3f);
  }
}

TEST(Letterbox, CanvasIsYUpWindowIsYDown) {
  const Letterbox lb = Letterbox::Fit(2560, 1440 + 200);  // scale 4/3, bars top and bottom
  const float s = lb.scale;
  // The canvas origin is the bottom-left corner of the canvas area.
  const Vec2 origin = lb.ToWindow(Vec2{0, 0});
  EXPECT_FLOAT_EQ(origin.x, lb.offsetX);
  EXPECT_FLOAT_EQ(origin.y, lb.offsetY + 1080 * s);
  const Vec2 topRight = lb.ToWindow(Vec2{1920, 1080});
  EXPECT_FLOAT_EQ(topRight.x, lb.offsetX + 1920 * s);
  EXPECT_FLOAT_EQ(topRight.y, lb.offsetY);
  // A rectangle along the bottom edge of the canvas lands at the bottom of the area.
  const PixelRect r = lb.ToWindow(Rect{100, 0, 200, 50});
  EXPECT_FLOAT_EQ(r.x, lb.offsetX + 100 * s);
  EXPECT_FLOAT_EQ(r.y, lb.offsetY + 1030 * s);
  EXPECT_FLOAT_EQ(r.w, 200 * s);
  EXPECT_FLOAT_EQ(r.h, 50 * s);
  // And back: window pixels to canvas units.
  for (Vec2 p : {Vec2{0, 0}, Vec2{960, 540}, Vec2{1919.5f, 3}, Vec2{12, 1080}}) {
    const Vec2 back = lb.ToCanvas(lb.ToWindow(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
  }
  // A point in the top bar is above the canvas.
  EXPECT_GT(lb.ToCanvas({10, 5}).y, 1080);
}

TEST(Letterbox, EmptyWindowHasNoScaleAndMapsSafely) {
  const Letterbox lb = Letterbox::Fit(0, 720);
  EXPECT_EQ(lb.scale, 0);
  const Vec2 p = lb.ToCanvas({100, 100});
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

// ---------------------------------------------------------------- LRU cache

struct Counted {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  Counted(Counted&& o) noexcept : alive_(std::exchange(o.alive_, nullptr)) {}
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (alive_) --*alive_;
  }
  int* alive_;
};

TEST(LruCache, EvictsLeastRecentlyUsedFirstAndReleasesValues) {
  int alive = 0;
  LruCache<std::string, Counted> cache(30);
  cache.Insert("a", Counted(&alive), 10);
  cache.NextFrame();
  cache.Insert("b", Counted(&alive), 10);
  cache.NextFrame();
  cache.Insert("c", Counted(&alive), 10);
  cache.NextFrame();
  ASSERT_NE(cache.Find("a"), nullptr);  // a is now the most recent
  cache.Insert("d", Counted(&alive), 10);
  EXPECT_EQ(cache.cost(), 40u);  // nothing goes before Trim
  cache.Trim();
  EXPECT_FALSE(cache.Contains("b"));
  EXPECT_TRUE(cache.Contains("a"));
  EXPECT_TRUE(cache.Contains("c"));
  EXPECT_TRUE(cache.Contains("d"));
  EXPECT_EQ(cache.cost(), 30u);
  EXPECT_EQ(alive, 3);
  EXPECT_EQ(cache.evictions(), 1u);
}

TEST(LruCache, KeepsWhatTheCurrentFrameUsesEvenOverBudget) {
  int alive = 0;
  LruCache<int, Counted> cache(15);
  cache.Insert(1, Counted(&alive), 10);
  cache.NextFrame();
  cache.Insert(2, Counted(&alive), 10);
  cache.Insert(3, Counted(&alive), 10);
  cache.Trim();
  // 2 and 3 are this frame's; only 1 may go, leaving the cache over budget for now.
  EXPECT_FALSE(cache.Contains(1));
  EXPECT_TRUE(cache.Contains(2));
  EXPECT_TRUE(cache.Contains(3));
  EXPECT_EQ(cache.cost(), 20u);
  cache.NextFrame();
  ASSERT_NE(cache.Find(3), nullptr);
  cache.Trim();
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_TRUE(cache.Contains(3));
  EXPECT_EQ(alive, 1);
}

TEST(LruCache, ReplacingAnEntryReplacesItsCost) {
  int alive = 0;
  LruCache<int, Counted> cache(100);
  cache.Insert(7, Counted(&alive), 40);
  cache.Insert(7, Counted(&alive), 5);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.cost(), 5u);
  EXPECT_EQ(alive, 1);
  cache.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(cache.cost(), 0u);
}

// Costs are bytes: an old large entry frees room for several small ones, and small old
// ones go one after another until a large new one fits.
TEST(LruCache, EvictsByBytesInOrderOfUse) {
  const struct {
    const char* name;
    std::vector<std::pair<char, size_t>> older;  // inserted one frame apart, oldest first
    std::pair<char, size_t> fresh;              // inserted in the last frame
    std::string kept;                           // after Trim, in the order abcde
  } cases[] = {
      {"a large old entry makes room alone", {{'a', 60}, {'b', 10}, {'c', 10}}, {'d', 40}, "bcd"},
      {"small old entries go until it fits", {{'a', 10}, {'b', 10}, {'c', 10}, {'e', 50}}, {'d', 45}, "de"},
      {"nothing goes within the budget", {{'a', 30}, {'b', 30}}, {'d', 40}, "abd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int alive = 0;
    LruCache<char, Counted> cache(100);
    for (const auto& [key, cost] : c.older) {
      cache.Insert(key, Counted(&alive), cost);
      cache.NextFrame();
    }
    cache.Insert(c.fresh.first, Counted(&alive), c.fresh.second);
    cache.Trim();
    std::string kept;
    for (char k : std::string("abcde"))
      if (cache.Contains(k)) kept += k;
    EXPECT_EQ(kept, c.kept);
    EXPECT_LE(cache.cost(), 100u);
    EXPECT_EQ(alive, static_cast<int>(kept.size()));
  }
}

// An entry that alone costs more than the budget could only fit by emptying the cache, and
// not even then: while its frame lasts it pushes nothing out, and after that it goes first,
// however recently it was used.
TEST(LruCache, AnEntryLargerThanTheBudgetGoesFirstOnceUnused) {
  int alive = 0;
  LruCache<std::string, Counted> cache(100);
  cache.Insert("a", Counted(&alive), 30);
  cache.NextFrame();
  cache.Insert("b", Counted(&alive), 30);
  cache.NextFrame();
  cache.Insert("huge", Counted(&alive), 150);
  cache.Trim();
  EXPECT_TRUE(cache.Contains("a"));
  EXPECT_TRUE(cache.Contains("b"));
  EXPECT_TRUE(cache.Contains("huge")) << "drawn in this frame";
  EXPECT_EQ(cache.cost(), 210u);

  cache.NextFrame();  // huge is now the most recent entry, but unused in this frame
  ASSERT_NE(cache.Find("a"), nullptr);
  cache.Trim();
  EXPECT_FALSE(cache.Contains("huge"));
  EXPECT_TRUE(cache.Contains("a"));
  EXPECT_TRUE(cache.Contains("b"));
  EXPECT_EQ(cache.cost(), 60u);
  EXPECT_EQ(alive, 2);

  // A smaller budget makes oversize entries of ones that fitted before.
  cache.NextFrame();
  cache.SetBudget(20);
  cache.Trim();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(alive, 0);
}

// What a string costs the heap: nothing while it is short enough to live in the object.
TEST(LruCache, StringHeapBytes) {
  EXPECT_EQ(HeapBytes(std::string("abc")), 0u);
  const std::string long_text(200, 'x');
  EXPECT_GE(HeapBytes(long_text), 201u);
  LayoutRequest rq;
  rq.text = long_text;
  TextLayout layout;
  layout.runs.push_back({long_text, 10, 0, 0, 100});
  EXPECT_GE(HeapBytes(rq, layout), 2 * 201u + sizeof(PlacedRun));
}

// ---------------------------------------------------------------- text layout

// Every character (byte) is half the pixel size wide; ascent 0.8, height 1, line skip 1.2.
class FakeMeasurer : public TextMeasurer {
 public:
  int Width(FontFace, std::string_view text, int px) override {
    ++widthCalls;
    return static_cast<int>(text.size()) * px / 2;
  }
  FontMetrics Metrics(FontFace, int px) override { return {px * 8 / 10, px, px * 12 / 10}; }
  int widthCalls = 0;
};

LayoutRequest Request(std::string text, float size, float boxW, float boxH) {
  LayoutRequest r;
  r.text = std::move(text);
  r.fontSize = size;
  r.boxWidth = boxW;
  r.boxHeight = boxH;
  return r;
}

TEST(TextLayout, AlignsTheBlockInTheBox) {
  const struct {
    HAlign h;
    VAlign v;
    float x, y;
  } cases[] = {
      {HAlign::Left, VAlign::Top, 0, 0},       {HAlign::Center, VAlign::Top, 80, 0},
      {HAlign::Right, VAlign::Top, 160, 0},    {HAlign::Left, VAlign::Middle, 0, 40},
      {HAlign::Center, VAlign::Middle, 80, 40}, {HAlign::Right, VAlign::Bottom, 160, 80},
  };
  FakeMeasurer m;
  for (const auto& c : cases) {
    LayoutRequest rq = Request("abcd", 20, 200, 100);  // 40 x 20 pixels
    rq.hAlign = c.h;
    rq.vAlign = c.v;
    const TextLayout t = LayoutText(rq, m);
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (PlacedRun{"abcd", 20, c.x, c.y, 40}));
  }
}

TEST(TextLayout, BreaksLinesAndAlignsEachLine) {
  FakeMeasurer m;
  LayoutRequest rq = Request("ab\ncdef\n\nxy", 20, 200, 200);
  rq.vAlign = VAlign::Top;
  const TextLayout t = LayoutText(rq, m);
  ASSERT_EQ(t.runs.size(), 3u);  // the empty line takes room but draws nothing
  EXPECT_EQ(t.runs[0], (PlacedRun{"ab", 20, 90, 0, 20}));
  EXPECT_EQ(t.runs[1], (PlacedRun{"cdef", 20, 80, 24, 40}));
  EXPECT_EQ(t.runs[2], (PlacedRun{"xy", 20, 90, 72, 20}));
  EXPECT_FLOAT_EQ(t.height, 24 * 3 + 20);
  EXPECT_FLOAT_EQ(t.width, 40);
}

TEST(TextLayout, SizeMarkupSharesOneBaseline) {
  FakeMeasurer m;
  LayoutRequest rq = Request("ab<size=40>cd</size>e", 20, 400, 100);
  rq.hAlign = HAlign::Left;
  rq.vAlign = VAlign::Top;
  rq.pixelsPerUnit = 0.5f;  // canvas units become half as many pixels
  const TextLayout t = LayoutText(rq, m);
  ASSERT_EQ(t.runs.size(), 3u);
  // Pixel sizes 10 and 20; ascents 8 and 16, so the small runs sit 8 pixels lower.
  EXPECT_EQ(t.runs[0], (PlacedRun{"ab", 10, 0, 8, 10}));
  EXPECT_EQ(t.runs[1], (PlacedRun{"cd", 20, 10, 0, 20}));
  EXPECT_EQ(t.runs[2], (PlacedRun{"e", 10, 30, 8, 5}));
  EXPECT_FLOAT_EQ(t.height, 16 + 4);  // tallest ascent plus deepest descent
}

TEST(TextLayout, MarkupOffDrawsTheTagsAsWritten) {
  FakeMeasurer m;
  LayoutRequest rq = Request("<size=300>x</size>", 20, 400, 100);
  rq.markup = false;
  const TextLayout t = LayoutText(rq, m);
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(t.runs[0].text, "<size=300>x</size>");
  EXPECT_EQ(t.runs[0].px, 20);
}

TEST(TextLayout, BestFitShrinksJustEnoughToFitBothWays) {
  FakeMeasurer m;
  const struct {
    const char* text;
    float size, boxW, boxH;
    int minPx, maxPx;  // of the first run
  } cases[] = {
      {"abcdefghij", 40, 100, 100, 18, 20},  // too wide: 200 px at 40
      {"a\nb\nc", 40, 100, 60, 16, 18},      // too tall: 48 + 48 + 40 at 40
      {"ab", 40, 100, 100, 40, 40},          // fits: left as it is, never grown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LayoutRequest rq = Request(c.text, c.size, c.boxW, c.boxH);
    rq.bestFit = true;
    const TextLayout t = LayoutText(rq, m);
    ASSERT_FALSE(t.runs.empty());
    EXPECT_LE(t.width, c.boxW + 0.5f);
    EXPECT_LE(t.height, c.boxH + 0.5f);
    EXPECT_GE(t.runs[0].px, c.minPx);
    EXPECT_LE(t.runs[0].px, c.maxPx);
  }
}

// A wrapping label breaks a line too wide for its box at spaces and between Chinese
// characters (a closing mark stays with the character before it) into as few lines as fit,
// evened out, before it shrinks; it shrinks only when the lines are still too tall or a
// single word is too wide.
TEST(TextLayout, WrapBreaksTooWideLinesBeforeShrinking) {
  FakeMeasurer m;
  const struct {
    const char* text;
    float boxW, boxH;
    std::vector<std::string> lines;
    int minPx, maxPx;
  } cases[] = {
      {"aaaa bbbb cccc dddd", 100, 100, {"aaaa bbbb", "cccc dddd"}, 20, 20},
      {"aaaaaa bb cc", 100, 100, {"aaaaaa", "bb cc"}, 20, 20},  // evened: not "aaaaaa bb" and "cc"
      {"連不上排行榜：紀錄存在本機", 240, 100, {"連不上排行榜：", "紀錄存在本機"}, 20, 20},
      {"連不上排行榜：紀錄存在本機", 190, 100, {"連不上排行", "榜：紀錄存", "在本機"}, 20, 20},  // "：" starts no line
      {"ab cd", 100, 100, {"ab cd"}, 20, 20},                                 // fits: one line
      {"abcdefghij", 100, 100, {"abcdefghij"}, 18, 20},                       // one word: shrinks
      {"aaaa bbbb cccc dddd", 100, 30, {"aaaa bbbb", "cccc dddd"}, 12, 14},  // two lines, shrunk to the height
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LayoutRequest rq = Request(c.text, 20, c.boxW, c.boxH);
    rq.bestFit = rq.wrap = true;
    const TextLayout t = LayoutText(rq, m);
    std::vector<std::string> lines;
    for (const PlacedRun& r : t.runs) lines.push_back(r.text);
    EXPECT_EQ(lines, c.lines);
    EXPECT_LE(t.width, c.boxW + 0.5f);
    EXPECT_LE(t.height, c.boxH + 0.5f);
    for (const PlacedRun& r : t.runs) {
      EXPECT_GE(r.px, c.minPx);
      EXPECT_LE(r.px, c.maxPx);
      EXPECT_GE(r.x, 0);  // each line centred inside the box
    }
  }
  // Without wrapping the same text only shrinks.
  LayoutRequest rq = Request("aaaa bbbb cccc dddd", 20, 100, 100);
  rq.bestFit = true;
  EXPECT_LE(LayoutText(rq, m).runs.at(0).px, 10);
}

TEST(TextLayout, WithoutBestFitTextOverflows) {
  FakeMeasurer m;
  LayoutRequest rq = Request("abcdefghij", 40, 100, 100);
  const TextLayout t = LayoutText(rq, m);
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(t.runs[0].px, 40);
  EXPECT_FLOAT_EQ(t.runs[0].x, -50);  // centred, spilling on both sides
}

}  // namespace
}  // namespace pt::sdl

// ---------------------------------------------------------------- options

namespace pt::app {
namespace {

ParseResult Parse(std::initializer_list<const char*> args) {
  return ParseOptions(std::vector<std::string>(args.begin(), args.end()));
}

TEST(Options, ReadsEveryOptionInBothForms) {
  const ParseResult r = Parse({"--frames", "900", "--screenshot", "2:a.png", "--screenshot=10:/tmp/b:c.png",
                               "--screenshot-at", "7.5:menu.png", "--log", "--assets=/x/assets", "--seed", "42",
                               "--size", "1920x1080", "--max-fps=30", "--exit-after-screenshots"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_EQ(o.frames, 900u);
  ASSERT_EQ(o.frameShots.size(), 2u);
  EXPECT_EQ(o.frameShots[0].frame, 2u);
  EXPECT_EQ(o.frameShots[0].path, "a.png");
  EXPECT_EQ(o.frameShots[1].frame, 10u);
  EXPECT_EQ(o.frameShots[1].path, "/tmp/b:c.png");  // split at the first colon only
  ASSERT_EQ(o.timeShots.size(), 1u);
  EXPECT_DOUBLE_EQ(o.timeShots[0].seconds, 7.5);
  EXPECT_EQ(o.timeShots[0].path, "menu.png");
  EXPECT_TRUE(o.log);
  EXPECT_EQ(o.assets, "/x/assets");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.height, 1080);
  EXPECT_EQ(o.maxFps, 30);
  EXPECT_TRUE(o.exitAfterScreenshots);
  EXPECT_FALSE(r.help);
}

TEST(Options, DefaultsWithoutArguments) {
  const ParseResult r = Parse({});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.frames, 0u);
  EXPECT_FALSE(r.options.seed.has_value());
  EXPECT_FALSE(r.options.assets.has_value());
  EXPECT_FALSE(r.options.log);
}

TEST(Options, RejectsBadValuesWithAMessageNamingTheOption) {
  const struct {
    std::vector<const char*> args;
    const char* mentions;
  } cases[] = {
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "-3"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--frames"}, "needs a value"},
      {{"--screenshot", "abc.png"}, "--screenshot"},
      {{"--screenshot", "0:a.png"}, "--screenshot"},
      {{"--screenshot", "3:"}, "--screenshot"},
      {{"--screenshot-at", "-1:a.png"}, "--screenshot-at"},
      {{"--screenshot-at", "nan:a.png"}, "--screenshot-at"},
      {{"--size", "1920"}, "--size"},
      {{"--size", "0x10"}, "--size"},
      {{"--size", "20x"}, "--size"},
      {{"--seed", "-1"}, "--seed"},
      {{"--log=1"}, "takes no value"},
      {{"--bogus"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseOptions(std::vector<std::string>(c.args.begin(), c.args.end()));
    SCOPED_TRACE(c.args[0]);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}

TEST(Options, HelpListsEveryOption) {
  EXPECT_TRUE(Parse({"--help"}).help);
  const std::string help = HelpText("poem-tiles");
  for (const char* name : {"--frames N", "--screenshot FRAME:PATH", "--screenshot-at SECONDS:PATH", "--log",
                           "--assets DIR", "--seed N", "--size WxH", "--help"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace pt::app
