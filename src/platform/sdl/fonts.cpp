/*
 * Chooses a font and pixel size for each stretch of a text, then measures or rasterises it. Width
 * and Render both cut the text with Runs and get each run's font from RunFont, which opens it if
 * needed and sets its size. One open font serves many sizes, so its current size is shared state:
 * measuring can change it, and a font has to be sized just before it is used. Glyph answers,
 * widths, metrics and the fallback scale are kept between calls, and ReplaceFile has to drop
 * whatever came from the old font.
 */
#include "platform/sdl/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pt::sdl {

namespace {

// Splits at the last '#', and only when a whole number of 0 or more follows. "a#b.ttc" therefore
// stays a path with face 0, while "a#b.ttc#3" is face 3 of "a#b.ttc".
FontFile FromEnv(const char* var, FontFile fallback) {
  const char* v = std::getenv(var);
  if (!v || !*v) return fallback;
  std::string s = v;
  FontFile f{s, 0};
  if (const size_t hash = s.rfind('#'); hash != std::string::npos && hash + 1 < s.size()) {
    char* end = nullptr;
    const long idx = std::strtol(s.c_str() + hash + 1, &end, 10);
    if (end && *end == '\0' && idx >= 0) f = {s.substr(0, hash), static_cast<int>(idx)};
  }
  return f;
}

// The code point starting at text[i] and its length in bytes. A byte that does not start
// a well-formed sequence is U+FFFD, one byte long.
std::pair<uint32_t, size_t> NextCodePoint(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  size_t len = 0;
  uint32_t cp = 0, min = 0;
  // The lead byte gives the length and the top bits; min is the smallest code point that needs
  // that length. E5 9C 8B has length 3 and builds up 0x5, 0x15C and then 0x570B.
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
  else return {0xFFFD, 1};
  // Checked before the loop, which would otherwise read past the end of a text cut off in
  // mid-character.
  if (i + len > text.size()) return {0xFFFD, 1};
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below 0x80), values beyond Unicode and surrogate
  // halves.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return {0xFFFD, 1};
  return {cp, len};
}

// A tall ideograph whose ink fills most of the em square in both typefaces.
constexpr uint32_t kMeasureIdeograph = 0x570B;  // 國
// Both fonts are measured at this one size, since just the ratio of their heights is used.
constexpr int kMeasurePx = 100;

}  // namespace

FontConfig FontConfig::FromEnvironment() {
  FontConfig c;
  c.poem = FromEnv("POEM_TILES_FONT_POEM", c.poem);
  c.ui = FromEnv("POEM_TILES_FONT_UI", c.ui);
  if (const char* h = std::getenv("POEM_TILES_FONT_HINTING")) {
    const std::string_view v = h;
    // Any other value, "normal" included, leaves the default hinting in place.
    if (v == "light") c.hinting = TTF_HINTING_LIGHT;
    else if (v == "none") c.hinting = TTF_HINTING_NONE;
  }
  return c;
}

Fonts::Fonts(const FontConfig& config, Logger* log) : log_(log), hinting_(config.hinting) {
  poem_.file = config.poem;
  ui_.file = config.ui;
}

Fonts::~Fonts() {
  for (Face* f : {&poem_, &ui_})
    if (f->font) TTF_CloseFont(f->font);
}

TTF_Font* Fonts::Open(Face& f) {
  // A failed open is remembered too, so it is neither retried nor logged again until ReplaceFile
  // resets the face.
  if (f.tried) return f.font;
  f.tried = true;
  // The size is set before every use; 32 is only the opening size.
  f.font = TTF_OpenFontIndex(f.file.path.c_str(), 32, f.file.index);
  if (f.font) {
    sizeOf_[f.font] = 32;
    if (hinting_ != TTF_HINTING_NORMAL) TTF_SetFontHinting(f.font, hinting_);
  } else if (log_) {
    log_->Log("font: cannot open " + f.file.path + " face " + std::to_string(f.file.index) + ": " + TTF_GetError());
  }
  return f.font;
}

Fonts::Face* Fonts::Main(FontFace face) {
  if (Open(Own(face))) return &Own(face);
  if (Open(Other(face))) return &Other(face);
  if (!saidNone_ && log_) {
    saidNone_ = true;
    log_->Log("font: no font could be opened; text is not drawn");
  }
  return nullptr;
}

Fonts::Face* Fonts::FallbackOf(FontFace face) {
  // Without its own font a face is drawn wholly in the other one: nothing is left to fall back to.
  return Main(face) == &Own(face) ? &Other(face) : nullptr;
}

void Fonts::ReplaceFile(FontFace face, FontFile file) {
  Face& f = Own(face);
  if (f.font) {
    // Erased before the close: a font opened later could get the same address and would inherit a
    // stale size.
    sizeOf_.erase(f.font);
    TTF_CloseFont(f.font);
  }
  f = Face{};
  f.file = std::move(file);
  saidNone_ = false;
  // These hold numbers taken from the old font, either as a face's own or as the other's fallback.
  metrics_.clear();
  fallbackScale_.clear();
  widths_.Clear();
  // The other face's answers about its own font stand; its fallback is now this one.
  Other(face).provides.clear();
}

bool Fonts::any() { return Main(FontFace::Ui) != nullptr; }

bool Fonts::opened(FontFace face) const {
  const Face& f = face == FontFace::Poem ? poem_ : ui_;
  return f.font != nullptr;
}

bool Fonts::Has(Face& f, uint32_t c) {
  if (!Open(f)) return false;
  // The false is a placeholder, overwritten at once when the character is new; later calls find
  // the answer without asking the font.
  auto [it, fresh] = f.provides.try_emplace(c, false);
  if (fresh) it->second = TTF_GlyphIsProvided32(f.font, c) != 0;
  return it->second;
}

bool Fonts::Provides(FontFace face, bool fallback, uint32_t c) {
  Face* f = fallback ? FallbackOf(face) : Main(face);
  return f && Has(*f, c);
}

bool Fonts::Draws(FontFace face, std::string_view text, bool orFallback) {
  for (size_t i = 0; i < text.size();) {
    const auto [c, len] = NextCodePoint(text, i);
    if (c > ' ' && !Provides(face, false, c) && !(orFallback && Provides(face, true, c))) return false;
    i += len;
  }
  return true;
}

// If the face lacks 爲 and the other font has it, "A爲B" becomes bytes [0, 1) own, [1, 4) fallback
// and [4, 5) own. A leading space has no run to join and starts one in the face's own font.
std::vector<FontRun> Fonts::Runs(FontFace face, std::string_view text) {
  std::vector<FontRun> runs;
  Face* main = Main(face);
  Face* other = main ? FallbackOf(face) : nullptr;
  for (size_t i = 0; i < text.size();) {
    const auto [c, len] = NextCodePoint(text, i);
    if (c <= ' ' && !runs.empty()) {
      runs.back().end = i + len;
    } else {
      // The other font is opened only when a character is missing from the face's own.
      const bool fallback = c > ' ' && other && !Has(*main, c) && Has(*other, c);
      if (runs.empty() || runs.back().fallback != fallback)
        runs.push_back({i, i + len, fallback});
      else
        runs.back().end = i + len;
    }
    i += len;
  }
  return runs;
}

TTF_Font* Fonts::Sized(TTF_Font* f, int px) {
  if (!f) return nullptr;
  int& now = sizeOf_[f];
  // The size is recorded only when setting it worked, so a failure is tried again at the next use.
  // The font is returned either way.
  if (now != px && TTF_SetFontSize(f, px) == 0) now = px;
  return f;
}

int Fonts::IdeographHeight(TTF_Font* f) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  // Without this glyph the height is 0, which makes FallbackPx keep a scale of 1.
  if (!Sized(f, kMeasurePx) || !TTF_GlyphIsProvided32(f, kMeasureIdeograph) ||
      TTF_GlyphMetrics32(f, kMeasureIdeograph, &minx, &maxx, &miny, &maxy, &advance) != 0)
    return 0;
  return maxy - miny;
}

// The scale is measured once per face and then applied to any size. Ink 80 tall in the face's own
// font and 100 in the fallback gives 0.8, so 30 px becomes 24.
int Fonts::FallbackPx(FontFace face, int px) {
  const int key = static_cast<int>(face);
  auto it = fallbackScale_.find(key);
  if (it == fallbackScale_.end()) {
    float scale = 1;
    Face* main = Main(face);
    Face* other = FallbackOf(face);
    if (main && other && Open(*other)) {
      const int own = IdeographHeight(main->font), theirs = IdeographHeight(other->font);
      if (own > 0 && theirs > 0) scale = static_cast<float>(own) / static_cast<float>(theirs);
    }
    it = fallbackScale_.emplace(key, scale).first;
  }
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(px) * it->second)));
}

TTF_Font* Fonts::RunFont(FontFace face, const FontRun& run, int px, int* usedPx) {
  Face* f = run.fallback ? FallbackOf(face) : Main(face);
  if (!f || !Open(*f)) return nullptr;
  // FallbackPx may leave both fonts at the measuring size, so Sized has to come after it.
  const int size = run.fallback ? FallbackPx(face, px) : px;
  if (usedPx) *usedPx = size;
  return Sized(f->font, size);
}

int Fonts::RunWidth(FontFace face, std::string_view text, const FontRun& run, int px) {
  TTF_Font* f = RunFont(face, run, px);
  if (!f) return 0;
  int w = 0, h = 0;
  // SDL_ttf wants a terminated string, which a slice of the text is not.
  const std::string piece(text.substr(run.begin, run.end - run.begin));
  return TTF_SizeUTF8(f, piece.c_str(), &w, &h) == 0 ? w : 0;
}

int Fonts::Width(FontFace face, std::string_view text, int px) {
  WidthKey key{static_cast<int>(face), px, std::string(text)};
  if (const int* kept = widths_.Find(key)) return *kept;
  int w = 0;
  for (const FontRun& run : Runs(face, text)) w += RunWidth(face, text, run, px);
  ++shaped_;
  // Done before the insert, so the clearing does not take the width just measured.
  if (widths_.cost() >= 4 * widths_.budget()) widths_.Clear();
  const size_t cost = WidthCache::kEntryBytes + HeapBytes(key.text);
  widths_.Insert(key, w, cost);
  return w;
}

FontMetrics Fonts::Metrics(FontFace face, int px) {
  const auto key = std::make_pair(static_cast<int>(face), px);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  // With no font to ask, each metric is px itself, so a layout still gets line heights.
  FontMetrics m{px, px, px};
  Face* main = Main(face);
  if (TTF_Font* f = main ? Sized(main->font, px) : nullptr) m = {TTF_FontAscent(f), TTF_FontHeight(f), TTF_FontLineSkip(f)};
  metrics_[key] = m;
  return m;
}

// Draws each run to a surface of its own at the x where the runs before it end, then joins them on
// one baseline. The caller must free the surface it gets.
RenderedText Fonts::Render(FontFace face, std::string_view text, int px, SDL_Color ink) {
  const std::vector<FontRun> runs = Runs(face, text);
  struct Piece {
    SDL_Surface* surface;
    int x, ascent;
  };
  std::vector<Piece> pieces;
  int x = 0, ascent = 0, below = 0, right = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const FontRun& run = runs[i];
    // Where the next run starts; the last run's advance places nothing.
    const int advance = i + 1 < runs.size() ? RunWidth(face, text, run, px) : 0;
    TTF_Font* f = RunFont(face, run, px);
    if (!f) continue;
    const std::string piece(text.substr(run.begin, run.end - run.begin));
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, piece.c_str(), ink);
    if (run.fallback) ++fallbackRuns_;
    if (s) {
      const int a = TTF_FontAscent(f);
      pieces.push_back({s, x, a});
      ascent = std::max(ascent, a);
      // Ascent and depth are tracked apart, because the tallest run need not be the one that
      // reaches lowest.
      below = std::max(below, s->h - a);
      right = std::max(right, x + s->w);
    }
    x += advance;
  }
  if (pieces.empty()) return {};
  // A lone piece is handed over without a copy. One that starts further right, after a run that
  // gave no surface, still needs the canvas to keep its offset.
  if (pieces.size() == 1 && pieces[0].x == 0) return {pieces[0].surface, pieces[0].ascent};
  // Pieces on one baseline. The canvas is the ink colour at zero alpha, so blending each
  // piece onto it keeps the colour of antialiased edges and only adds coverage.
  RenderedText out;
  out.ascent = ascent;
  out.surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(right, x), ascent + below, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out.surface) SDL_FillRect(out.surface, nullptr, SDL_MapRGBA(out.surface->format, ink.r, ink.g, ink.b, 0));
  for (const Piece& p : pieces) {
    if (out.surface) {
      SDL_SetSurfaceBlendMode(p.surface, SDL_BLENDMODE_BLEND);
      // Lines up the baselines: with ascents 30 and 24 the second piece starts 6 pixels down.
      SDL_Rect dst{p.x, ascent - p.ascent, p.surface->w, p.surface->h};
      SDL_BlitSurface(p.surface, nullptr, out.surface, &dst);
    }
    // Freed even when the canvas could not be made, since the pieces belong to this function.
    SDL_FreeSurface(p.surface);
  }
  if (!out.surface) return {};
  return out;
}

}  // namespace pt::sdl
