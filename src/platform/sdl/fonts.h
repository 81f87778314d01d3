#pragma once
// The two typefaces of the game, opened once each with SDL_ttf (HarfBuzz shaping) and
// resized on demand: AR PL UKai TW for poems and tiles, Noto Sans CJK TC for the interface.
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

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
  // The defaults, with paths taken from POEM_TILES_FONT_POEM / POEM_TILES_FONT_UI when
  // set. A path given that way may end in "#N" to pick face N of a collection; without
  // it the face is 0.
  static FontConfig FromEnvironment();
};

class Fonts : public TextMeasurer {
 public:
  // Needs TTF_Init. A face that cannot be opened falls back to the other one; with
  // neither, nothing is measured or drawn (log says so once).
  Fonts(const FontConfig& config, Logger* log);
  ~Fonts() override;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  bool any() const { return poem_ || ui_; }
  // The font that draws text in face at px, sized; null when there is none. A Kai text
  // with a character the Kai font lacks is drawn with the interface font instead.
  TTF_Font* For(FontFace face, std::string_view text, int px);

  int Width(FontFace face, std::string_view text, int px) override;
  FontMetrics Metrics(FontFace face, int px) override;

 private:
  TTF_Font* Sized(TTF_Font* f, int px);
  TTF_Font* Primary(FontFace face) const { return face == FontFace::Poem ? (poem_ ? poem_ : ui_) : (ui_ ? ui_ : poem_); }
  TTF_Font* Secondary(FontFace face) const { return face == FontFace::Poem ? ui_ : poem_; }

  TTF_Font* poem_ = nullptr;
  TTF_Font* ui_ = nullptr;
  std::map<TTF_Font*, int> sizeOf_;
  std::map<std::pair<int, int>, FontMetrics> metrics_;
};

}  // namespace pt::sdl
