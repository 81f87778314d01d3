// Glyph-by-glyph font fallback with the game's real fonts under SDL's dummy video driver:
// where a text is cut between the Kai font and the interface font, what a label with a
// character the Kai font lacks looks like in the window, and that every character of the
// shipped poem files has a glyph in one of the two fonts.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"
#include "text/utf.h"
#include "sdl_fixture.h"

namespace pt::sdl {

void PrintTo(const FontRun& r, std::ostream* os) {
  *os << "[" << r.begin << "," << r.end << (r.fallback ? " fallback]" : "]");
}

namespace {

constexpr uint32_t kWei = 0x7232;  // 爲: in the poems, not in AR PL UKai

// Ink of a picture as a grid of booleans, and how far two inks differ once their
// bounding boxes are laid on each other: mismatched pixels over inked pixels.
struct Mask {
  int w = 0, h = 0;
  std::vector<bool> ink;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<size_t>(y * w + x)]; }
  SDL_Rect Box() const {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
};

double Difference(const Mask& a, const Mask& b) {
  const SDL_Rect ba = a.Box(), bb = b.Box();
  if (ba.w == 0 || bb.w == 0) return 1;
  int differ = 0, inked = 0;
  for (int y = 0; y < std::max(ba.h, bb.h); ++y)
    for (int x = 0; x < std::max(ba.w, bb.w); ++x) {
      const bool pa = a.at(ba.x + x, ba.y + y), pb = b.at(bb.x + x, bb.y + y);
      inked += pa || pb;
      differ += pa != pb;
    }
  return static_cast<double>(differ) / inked;
}

// Pixels with at least half coverage of an ARGB8888 surface.
Mask MaskOfSurface(SDL_Surface* s) {
  Mask m{s->w, s->h, {}};
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
      m.ink.push_back((p >> 24) >= 128);
    }
  return m;
}

class FontFallbackTest : public SdlWindowTest {
 protected:
  FontFallbackTest() : SdlWindowTest(480, 360) {}  // canvas scale 1/4: 160 canvas units are 40 pixels
  void SetUp() override {
    ASSERT_TRUE(Fonts(FontConfig{}, nullptr).any()) << "the game's fonts are not installed";
    Renderer();
  }
  // Draws a black 40-pixel Kai label, left-aligned, on white at window y 160..260.
  void DrawLabel(const std::string& text) {
    Label l;
    l.text = text;
    l.fontSize = 160;
    l.color = {0, 0, 0, 1};
    l.face = FontFace::Poem;
    l.hAlign = HAlign::Left;
    renderer_->BeginFrame(window_.CurrentLetterbox());
    renderer_->FillRect({0, 0, 1920, 1080}, {1, 1, 1, 1}, 0);
    renderer_->DrawText(l, {0, 340, 1920, 400}, 1);
    renderer_->EndFrame();
  }
  // Dark pixels of a window area.
  Mask MaskOfWindow(SDL_Rect area) {
    const std::vector<Uint8> buf = ReadRgb(area);
    Mask m{area.w, area.h, {}};
    for (size_t i = 0; i < buf.size(); i += 3) m.ink.push_back(buf[i] < 128);
    return m;
  }
  static TTF_Font* Open(const FontFile& f, int px) { return TTF_OpenFontIndex(f.path.c_str(), px, f.index); }

};

TEST_F(FontFallbackTest, TextIsCutWhereTheKaiFontLacksACharacter) {
  // The font fact the fallback exists for.
  ASSERT_FALSE(fonts_.Provides(FontFace::Poem, false, kWei));
  ASSERT_TRUE(fonts_.Provides(FontFace::Poem, true, kWei));
  const struct {
    FontFace face;
    std::string text;
    std::vector<FontRun> runs;
  } cases[] = {
      {FontFace::Poem, "爲人", {{0, 3, true}, {3, 6, false}}},
      {FontFace::Poem, "人爲", {{0, 3, false}, {3, 6, true}}},
      {FontFace::Poem, "爲 爲，", {{0, 7, true}, {7, 10, false}}},  // a space stays in its run
      {FontFace::Poem, " 爲", {{0, 1, false}, {1, 4, true}}},
      {FontFace::Poem, "春眠不覺曉", {{0, 15, false}}},
      {FontFace::Poem, "\xEE\x80\x80人", {{0, 6, false}}},  // U+E000: in neither font, left to the Kai font
      {FontFace::Poem, "\xFF爲", {{0, 1, false}, {1, 4, true}}},  // a broken byte is one character
      {FontFace::Ui, "爲人 Poem", {{0, 11, false}}},
      {FontFace::Poem, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fonts_.Runs(c.face, c.text), c.runs);
  }
}

TEST_F(FontFallbackTest, AMissingKaiCharacterIsDrawnByTheInterfaceFontOnTheSameBaseline) {
  const int px = 40;
  const int fallbackPx = fonts_.FallbackPx(FontFace::Poem, px);
  TTF_Font* noto = Open(FontConfig{}.ui, fallbackPx);
  TTF_Font* ukai = Open(FontConfig{}.poem, px);
  ASSERT_NE(noto, nullptr);
  ASSERT_NE(ukai, nullptr);
  const SDL_Color black{0, 0, 0, 255};
  int weiAdvance = 0, h = 0;
  ASSERT_EQ(TTF_SizeUTF8(noto, "爲", &weiAdvance, &h), 0);
  EXPECT_EQ(fonts_.Width(FontFace::Poem, "爲人", px), weiAdvance + fonts_.Width(FontFace::Poem, "人", px));

  DrawLabel("爲人");
  EXPECT_EQ(fonts_.fallbackRuns(), 1u);
  const Mask drawn = MaskOfWindow({0, 160, weiAdvance, 100});
  SDL_Surface* direct = TTF_RenderUTF8_Blended(noto, "爲", black);
  SDL_Surface* box = TTF_RenderUTF8_Blended(ukai, "爲", black);  // UKai's missing-glyph mark
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(box, nullptr);
  const Mask want = MaskOfSurface(direct), notdef = MaskOfSurface(box);
  EXPECT_LT(Difference(drawn, want), 0.1) << "爲 in the label is not Noto's 爲";
  EXPECT_GT(Difference(drawn, notdef), 0.5) << "爲 in the label looks like the missing-glyph box";
  EXPECT_GT(Difference(want, notdef), 0.5);  // the comparison tells the two apart

  // Both characters sit on one baseline: ink bottom plus the glyph's own descent.
  int minx, maxx, weiMiny, ren, maxy, adv;
  ASSERT_EQ(TTF_GlyphMetrics32(noto, kWei, &minx, &maxx, &weiMiny, &maxy, &adv), 0);
  ASSERT_EQ(TTF_GlyphMetrics32(ukai, 0x4EBA, &minx, &maxx, &ren, &maxy, &adv), 0);  // 人
  const Mask person = MaskOfWindow({weiAdvance, 160, 480 - weiAdvance, 100});
  const SDL_Rect wb = drawn.Box(), pb = person.Box();
  ASSERT_GT(pb.w, 0);
  EXPECT_NEAR(wb.y + wb.h + weiMiny, pb.y + pb.h + ren, 1);

  // A matching size: the same tall ideograph is as tall in both fonts at their sizes.
  int ukaiMiny, ukaiMaxy, notoMiny, notoMaxy;
  ASSERT_EQ(TTF_GlyphMetrics32(ukai, 0x570B, &minx, &maxx, &ukaiMiny, &ukaiMaxy, &adv), 0);  // 國
  ASSERT_EQ(TTF_GlyphMetrics32(noto, 0x570B, &minx, &maxx, &notoMiny, &notoMaxy, &adv), 0);
  EXPECT_NEAR(notoMaxy - notoMiny, ukaiMaxy - ukaiMiny, 2);
  SDL_FreeSurface(direct);
  SDL_FreeSurface(box);
  TTF_CloseFont(noto);
  TTF_CloseFont(ukai);
}

TEST_F(FontFallbackTest, KaiOnlyTextLeavesTheInterfaceFontAlone) {
  DrawLabel("春眠不覺曉");
  EXPECT_GT(MaskOfWindow({0, 160, 480, 100}).Box().w, 150);  // five characters drawn
  EXPECT_EQ(fonts_.fallbackRuns(), 0u);
  EXPECT_TRUE(fonts_.opened(FontFace::Poem));
  EXPECT_FALSE(fonts_.opened(FontFace::Ui));
  DrawLabel("爲");
  EXPECT_EQ(fonts_.fallbackRuns(), 1u);
  EXPECT_TRUE(fonts_.opened(FontFace::Ui));
}

// A label laid out in a new box, or shrunk to fit step by step, measures its pieces again:
// each (face, size, text) is shaped once, and the widths kept are those a fresh measure gives.
TEST_F(FontFallbackTest, WidthsAreKeptPerFaceSizeAndTextAndMeasuredAgainForANewFont) {
  const std::string text = "春眠不覺曉";
  Fonts fresh(FontConfig{}, nullptr);
  const int w40 = fonts_.Width(FontFace::Poem, text, 40);
  EXPECT_EQ(fonts_.shaped(), 1u);
  EXPECT_EQ(fonts_.Width(FontFace::Poem, text, 40), w40);
  EXPECT_EQ(fonts_.shaped(), 1u);
  const struct {
    FontFace face;
    const char* text;
    int px;
  } others[] = {{FontFace::Poem, "春眠不覺曉", 80}, {FontFace::Ui, "春眠不覺曉", 40}, {FontFace::Poem, "春眠", 40},
                {FontFace::Poem, "爲人", 40}};
  uint64_t shaped = fonts_.shaped();
  for (const auto& o : others) {
    EXPECT_EQ(fonts_.Width(o.face, o.text, o.px), fresh.Width(o.face, o.text, o.px)) << o.text << " " << o.px;
    EXPECT_EQ(fonts_.shaped(), ++shaped) << o.text << " " << o.px;
  }
  EXPECT_GT(fonts_.Width(FontFace::Poem, text, 80), w40 * 3 / 2);
  EXPECT_EQ(fonts_.shaped(), shaped);

  // Another file for the poem face (the browser's fuller font): its own widths from then on.
  fonts_.ReplaceFile(FontFace::Poem, FontConfig{}.ui);
  Fonts noto(FontConfig{FontConfig{}.ui, FontConfig{}.ui}, nullptr);
  EXPECT_EQ(fonts_.Width(FontFace::Poem, "Poem Tiles", 40), noto.Width(FontFace::Poem, "Poem Tiles", 40));
  EXPECT_NE(noto.Width(FontFace::Poem, "Poem Tiles", 40), fresh.Width(FontFace::Poem, "Poem Tiles", 40));
  EXPECT_EQ(fonts_.shaped(), shaped + 1);
}

// The hinting asked for is the one the glyphs are drawn with.
TEST_F(FontFallbackTest, GlyphsAreDrawnWithTheHintingConfigured) {
  const char* text = "春眠不覺曉";
  const int px = 15;  // small, where the autohinter moves stems the most
  const SDL_Color black{0, 0, 0, 255};
  auto direct = [&](int hinting) {
    TTF_Font* f = Open(FontConfig{}.poem, px);
    EXPECT_NE(f, nullptr);
    if (!f) return Mask{};
    TTF_SetFontHinting(f, hinting);
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text, black);
    const Mask m = s ? MaskOfSurface(s) : Mask{};
    SDL_FreeSurface(s);
    TTF_CloseFont(f);
    return m;
  };
  const Mask hinted = direct(TTF_HINTING_NORMAL), unhinted = direct(TTF_HINTING_NONE);
  ASSERT_GT(Difference(hinted, unhinted), 0.05);  // the two are told apart at this size
  for (const int hinting : {TTF_HINTING_NORMAL, TTF_HINTING_NONE}) {
    FontConfig c;
    c.hinting = hinting;
    Fonts fonts(c, nullptr);
    const RenderedText r = fonts.Render(FontFace::Poem, text, px, black);
    ASSERT_NE(r.surface, nullptr);
    const Mask drawn = MaskOfSurface(r.surface);
    SDL_FreeSurface(r.surface);
    EXPECT_EQ(Difference(drawn, hinting == TTF_HINTING_NONE ? unhinted : hinted), 0) << hinting;
  }
}

// What the game asks before it shows a poem in the browser, whose fonts may still be coming.
TEST_F(FontFallbackTest, DrawsSaysWhetherEveryCharacterHasAGlyphInTheFaceOrItsFallback) {
  const struct {
    const char* text;
    bool drawn;
  } cases[] = {{"", true}, {"春眠 不覺曉", true}, {"爲", true}, {"\uE000", false}, {"春眠\uE000", false}};
  for (const auto& c : cases) EXPECT_EQ(fonts_.Draws(FontFace::Poem, c.text), c.drawn) << c.text;
  EXPECT_FALSE(fonts_.Draws(FontFace::Poem, "爲", false));  // the Kai font's own has none
  EXPECT_TRUE(fonts_.Draws(FontFace::Poem, "春眠", false));
  Fonts none(FontConfig{{"/nonexistent/poem.ttf", 0}, {"/nonexistent/ui.otf", 0}}, nullptr);
  EXPECT_FALSE(none.Draws(FontFace::Poem, "春"));
  EXPECT_TRUE(none.Draws(FontFace::Poem, " \t"));
}

TEST(PoemFiles, EveryCharacterHasAGlyphInOneOfTheTwoFonts) {
  ASSERT_EQ(TTF_Init(), 0);
  const FontConfig config;
  TTF_Font* ukai = TTF_OpenFontIndex(config.poem.path.c_str(), 32, config.poem.index);
  TTF_Font* noto = TTF_OpenFontIndex(config.ui.path.c_str(), 32, config.ui.index);
  ASSERT_NE(ukai, nullptr);
  ASSERT_NE(noto, nullptr);
  std::set<char32_t> seen;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PT_ASSETS_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("Data") || !name.ends_with("_1.txt")) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(IsValidUtf8(text.str())) << name;
    const std::u16string u = ToU16(text.str());
    for (size_t i = 0; i < u.size(); ++i) {
      char32_t c = u[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size()) c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
      if (c > ' ') seen.insert(c);
    }
  }
  EXPECT_EQ(files, 8);
  std::string missing;
  int fromNoto = 0;
  for (char32_t c : seen) {
    if (TTF_GlyphIsProvided32(ukai, c)) continue;
    if (TTF_GlyphIsProvided32(noto, c))
      ++fromNoto;
    else
      missing += "U+" + (std::stringstream() << std::hex << std::uppercase << static_cast<uint32_t>(c)).str() + " ";
  }
  EXPECT_EQ(missing, "") << "characters in neither font";
  EXPECT_GE(fromNoto, 1);  // 爲 at least: the fallback has work to do
  RecordProperty("characters", static_cast<int>(seen.size()));
  RecordProperty("drawn_by_the_fallback", fromNoto);
  TTF_CloseFont(ukai);
  TTF_CloseFont(noto);
  TTF_Quit();
}

}  // namespace
}  // namespace pt::sdl
