#pragma once
// The two typefaces of the game, opened once each with SDL_ttf (HarfBuzz shaping) and
// resized on demand: AR PL UKai TW for poems and tiles, Noto Sans CJK TC for the interface.
//
// Each face falls back to the other glyph by glyph: a text is cut into runs of characters
// its own font provides and runs it lacks (UKai has no 爲, for one), and the second kind is
// drawn with the other font on the same baseline, sized so that its ideographs stand as
// tall as the first font's. Whether a font provides a character is asked once per (font,
// character).
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sdl/lru_cache.h"
#include "platform/sdl/text_layout.h"
#include "platform/services.h"

namespace pt::sdl {

struct FontFile {
  std::string path;
  int index = 0;  // face within a collection (.ttc)
};

struct FontConfig {
  FontFile poem{"/usr/share/fonts/truetype/arphic/ukai.ttc", 2};
  FontFile ui{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 3};
  // FreeType's hinting (TTF_HINTING_*). Both faces are drawn by the autohinter when hinted,
  // which costs a glyph load per advance that HarfBuzz asks for; light hinting reads the
  // advances from the font, and none skips the autohinter too. Where glyphs are many
  // pixels tall (a phone's screen) the difference is hard to see.
  int hinting = TTF_HINTING_NORMAL;
  // The defaults, with paths taken from POEM_TILES_FONT_POEM / POEM_TILES_FONT_UI when
  // set. A path given that way may end in "#N" to pick face N of a collection; without
  // it the face is 0. POEM_TILES_FONT_HINTING is "normal", "light" or "none".
  static FontConfig FromEnvironment();
};

// A piece of a text that one font draws: bytes [begin, end) of the text.
struct FontRun {
  size_t begin = 0, end = 0;
  bool fallback = false;  // drawn with the other face's font
  friend bool operator==(const FontRun&, const FontRun&) = default;
};

// A text measured at a pixel size in a face.
struct WidthKey {
  int face = 0, px = 0;
  std::string text;
  friend bool operator==(const WidthKey&, const WidthKey&) = default;
};
struct WidthKeyHash {
  size_t operator()(const WidthKey& k) const {
    return std::hash<std::string>{}(k.text) ^ (static_cast<size_t>(k.px) * 0x9e3779b97f4a7c15ULL) ^
           static_cast<size_t>(k.face);
  }
};
using WidthCache = LruCache<WidthKey, int, WidthKeyHash>;

// Text rasterised by Fonts::Render: a surface (ARGB8888, owned by the caller) whose
// baseline lies `ascent` pixels below its top.
struct RenderedText {
  SDL_Surface* surface = nullptr;
  int ascent = 0;
};

class Fonts : public TextMeasurer {
 public:
  // Needs TTF_Init. Each face is opened when it is first needed, so a first frame that
  // shows only one of them opens only that one. A face that cannot be opened falls back
  // to the other; with neither, nothing is measured or drawn (the log says so once).
  Fonts(const FontConfig& config, Logger* log);
  ~Fonts() override;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  bool any();
  // A face's font from another file from now on (the browser's fuller font, fetched after
  // the first frame); it is opened when next needed. Text drawn before must be drawn again.
  void ReplaceFile(FontFace face, FontFile file);
  // Whether the font of a face has been opened (it is opened on first use).
  bool opened(FontFace face) const;

  // Cuts text into runs for its own font and for the fallback. Spaces and control
  // characters join the run they are in; a character neither font has stays with the
  // face's own font (which draws its missing-glyph mark). Empty for empty text.
  std::vector<FontRun> Runs(FontFace face, std::string_view text);
  // Whether the font of face (or of the other face) has a glyph for c; cached.
  bool Provides(FontFace face, bool fallback, uint32_t c);
  // Whether every character of text but spaces and controls has a glyph in face's font,
  // or in it or its fallback (what neither has is drawn as the missing-glyph mark).
  bool Draws(FontFace face, std::string_view text, bool orFallback = true);

  // Rasterises text (no line breaks) at px in colour ink, with per-glyph fallback.
  // Null surface for text that draws nothing or when no font is there.
  RenderedText Render(FontFace face, std::string_view text, int px, SDL_Color ink);

  // Kept per (face, size, text): a label laid out again in another box, or shrunk to fit
  // step by step, measures each piece once.
  int Width(FontFace face, std::string_view text, int px) override;
  // Texts shaped to measure them so far (a width found kept does not count).
  uint64_t shaped() const { return shaped_; }
  // The widths kept are aged like the renderer's caches, by its frames: what no layout
  // has measured for a while goes (a text is only measured again when its layout went).
  // Without frames, the widths of one frame are let go of whole once they reach four
  // budgets. A screen measures up to about 20 kB of them (some 125 texts, shrunk-to-fit
  // ones at several sizes): the budget holds several screens.
  static constexpr size_t kWidthBudget = size_t{128} << 10;
  void NextFrame(uint64_t nowMs) { widths_.NextFrame(nowMs); }
  void TrimWidths() { widths_.Trim(); }
  void DropWidthsUsedBefore(uint64_t ms) { widths_.DropUsedBefore(ms); }
  const WidthCache& widthCache() const { return widths_; }
  FontMetrics Metrics(FontFace face, int px) override;

  // The pixel size the fallback font is used at beside face's own font at px.
  int FallbackPx(FontFace face, int px);
  // Runs drawn with the fallback font so far (measuring does not count).
  uint64_t fallbackRuns() const { return fallbackRuns_; }

 private:
  struct Face {
    FontFile file;
    TTF_Font* font = nullptr;
    bool tried = false;
    std::unordered_map<uint32_t, bool> provides;
  };
  TTF_Font* Sized(TTF_Font* f, int px);
  TTF_Font* Open(Face& f);
  Face& Own(FontFace face) { return face == FontFace::Poem ? poem_ : ui_; }
  Face& Other(FontFace face) { return face == FontFace::Poem ? ui_ : poem_; }
  // The face whose font draws face's text: its own, or the other when its own cannot
  // be opened. Null with neither.
  Face* Main(FontFace face);
  Face* FallbackOf(FontFace face);
  bool Has(Face& f, uint32_t c);
  // The font and size a run is drawn with, sized; null when there is none.
  TTF_Font* RunFont(FontFace face, const FontRun& run, int px, int* usedPx = nullptr);
  int RunWidth(FontFace face, std::string_view text, const FontRun& run, int px);
  // Height of the ink of a tall ideograph at 100 px in a font.
  int IdeographHeight(TTF_Font* f);

  Logger* log_;
  int hinting_;
  Face poem_, ui_;
  bool saidNone_ = false;
  std::map<TTF_Font*, int> sizeOf_;
  std::map<std::pair<int, int>, FontMetrics> metrics_;
  std::map<int, float> fallbackScale_;  // by face
  uint64_t fallbackRuns_ = 0;
  WidthCache widths_{kWidthBudget};
  uint64_t shaped_ = 0;
};

}  // namespace pt::sdl
