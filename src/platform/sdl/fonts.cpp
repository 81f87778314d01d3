#include "platform/sdl/fonts.h"

#include <cstdlib>

#include "platform/utf.h"

namespace pt::sdl {

namespace {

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

// Every code point of text, surrogate pairs joined.
template <class Fn>
void ForEachCodePoint(std::string_view text, Fn fn) {
  const std::u16string u = ToU16(text);
  for (size_t i = 0; i < u.size(); ++i) {
    uint32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    if (!fn(c)) return;
  }
}

bool Covers(TTF_Font* f, std::string_view text) {
  bool all = true;
  ForEachCodePoint(text, [&](uint32_t c) {
    if (c > ' ' && !TTF_GlyphIsProvided32(f, c)) all = false;
    return all;
  });
  return all;
}

}  // namespace

FontConfig FontConfig::FromEnvironment() {
  FontConfig c;
  c.poem = FromEnv("POEM_TILES_FONT_POEM", c.poem);
  c.ui = FromEnv("POEM_TILES_FONT_UI", c.ui);
  return c;
}

Fonts::Fonts(const FontConfig& config, Logger* log) : log_(log) {
  poem_.file = config.poem;
  ui_.file = config.ui;
}

Fonts::~Fonts() {
  for (Face* f : {&poem_, &ui_})
    if (f->font) TTF_CloseFont(f->font);
}

TTF_Font* Fonts::Open(Face& f) {
  if (f.tried) return f.font;
  f.tried = true;
  // The size is set before every use; 32 is only the opening size.
  f.font = TTF_OpenFontIndex(f.file.path.c_str(), 32, f.file.index);
  if (f.font)
    sizeOf_[f.font] = 32;
  else if (log_)
    log_->Log("font: cannot open " + f.file.path + " face " + std::to_string(f.file.index) + ": " + TTF_GetError());
  return f.font;
}

TTF_Font* Fonts::Primary(FontFace face) {
  TTF_Font* f = Open(Own(face));
  if (!f) f = Open(Other(face));
  if (!f && !saidNone_ && log_) {
    saidNone_ = true;
    log_->Log("font: no font could be opened; text is not drawn");
  }
  return f;
}

bool Fonts::any() { return Primary(FontFace::Ui) != nullptr; }

TTF_Font* Fonts::Sized(TTF_Font* f, int px) {
  if (!f) return nullptr;
  int& now = sizeOf_[f];
  if (now != px && TTF_SetFontSize(f, px) == 0) now = px;
  return f;
}

TTF_Font* Fonts::For(FontFace face, std::string_view text, int px) {
  TTF_Font* f = Primary(face);
  if (!f) return nullptr;
  // The other face is opened only for a text this one cannot draw.
  if (!Covers(f, text))
    if (TTF_Font* other = Open(Other(face)); other && other != f && Covers(other, text)) f = other;
  return Sized(f, px);
}

int Fonts::Width(FontFace face, std::string_view text, int px) {
  TTF_Font* f = For(face, text, px);
  if (!f || text.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, std::string(text).c_str(), &w, &h) != 0) return 0;
  return w;
}

FontMetrics Fonts::Metrics(FontFace face, int px) {
  const auto key = std::make_pair(static_cast<int>(face), px);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  FontMetrics m{px, px, px};
  if (TTF_Font* f = Sized(Primary(face), px)) m = {TTF_FontAscent(f), TTF_FontHeight(f), TTF_FontLineSkip(f)};
  metrics_[key] = m;
  return m;
}

}  // namespace pt::sdl
