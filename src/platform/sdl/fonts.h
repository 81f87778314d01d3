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
  // Needs TTF_Init. Each face is opened when it is first needed, so a first frame that
  // shows only one of them opens only that one. A face that cannot be opened falls back
  // to the other; with neither, nothing is measured or drawn (the log says so once).
  Fonts(const FontConfig& config, Logger* log);
  ~Fonts() override;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  bool any();
  // The font that draws text in face at px, sized; null when there is none. A Kai text
  // with a character the Kai font lacks is drawn with the interface font instead.
  TTF_Font* For(FontFace face, std::string_view text, int px);

  int Width(FontFace face, std::string_view text, int px) override;
  FontMetrics Metrics(FontFace face, int px) override;

 private:
  struct Face {
    FontFile file;
    TTF_Font* font = nullptr;
    bool tried = false;
  };
  TTF_Font* Sized(TTF_Font* f, int px);
  TTF_Font* Open(Face& f);
  Face& Own(FontFace face) { return face == FontFace::Poem ? poem_ : ui_; }
  Face& Other(FontFace face) { return face == FontFace::Poem ? ui_ : poem_; }
  TTF_Font* Primary(FontFace face);

  Logger* log_;
  Face poem_, ui_;
  bool saidNone_ = false;
  std::map<TTF_Font*, int> sizeOf_;
  std::map<std::pair<int, int>, FontMetrics> metrics_;
};

}  // namespace pt::sdl
