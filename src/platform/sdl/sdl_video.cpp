#include "platform/sdl/sdl_video.h"

#include <SDL_ttf.h>

#include <cstring>
#include <vector>

#include "platform/sdl/png_image.h"

namespace pt::sdl {

SdlSystem::SdlSystem() {
  // Long input-method compositions (a Chinese name) arrive whole, as SDL_TEXTEDITING_EXT.
  SDL_SetHint("SDL_IME_SUPPORT_EXTENDED_TEXT", "1");
  // No timer subsystem: it starts a thread, and the game counts time itself.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("SDL cannot start: ") + SDL_GetError());
  if (TTF_Init() != 0) {
    std::string why = TTF_GetError();
    SDL_Quit();
    throw std::runtime_error("SDL_ttf cannot start: " + why);
  }
}

SdlSystem::~SdlSystem() {
  TTF_Quit();
  SDL_Quit();
}

SdlWindow::SdlWindow(const WindowConfig& config, Logger* log) {
  // Pictures are scaled smoothly; text is drawn at its own pixel size and is not scaled.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // A phone's back button reaches the game as a key instead of ending it.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                             config.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool dummy = driver && std::strcmp(driver, "dummy") == 0;
  if (!dummy) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_ && config.vsync) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    throw std::runtime_error("cannot create a renderer: " + why);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  rendererName_ = info.name ? info.name : "?";
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  if (log)
    log->Log(std::string("video: driver ") + (driver ? driver : "?") + ", renderer " + rendererName_ +
             (vsync_ ? ", vsync" : ", no vsync"));
  // Desktop SDL starts with text input on; the game asks for it while a field is focused.
  SDL_StopTextInput();
}

SdlWindow::~SdlWindow() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

Letterbox SdlWindow::CurrentLetterbox() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
  return Letterbox::Fit(w, h);
}

Vec2 SdlWindow::PixelsPerPoint() const {
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer_, &pw, &ph);
  SDL_GetWindowSize(window_, &ww, &wh);
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) return {1, 1};
  return {static_cast<float>(pw) / static_cast<float>(ww), static_cast<float>(ph) / static_cast<float>(wh)};
}

bool SdlWindow::SaveScreenshot(const std::string& path, std::string& error) const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
    error = std::string("no output size: ") + SDL_GetError();
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0;
  if (!ok) error = std::string("cannot read pixels: ") + SDL_GetError();
  if (ok) ok = WritePngRgb(path, s->pixels, w, h, s->pitch, error);
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace pt::sdl
