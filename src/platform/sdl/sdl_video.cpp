#include "platform/sdl/sdl_video.h"

#include <SDL_ttf.h>

#include <cstring>
#include <filesystem>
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

namespace {

// The GL driver's name when the renderer draws with OpenGL through a driver that rasterises
// on the processor, else null.
const char* SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return nullptr;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return nullptr;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, soft)) return name;
  return nullptr;
}

// Linux: with no GPU device node at all, OpenGL can only be drawn by the processor, and
// making its context to ask costs more than the whole start-up without it.
bool NoGpuDevice() {
#ifdef __linux__
  std::error_code ec;
  for (const char* node : {"/dev/dri", "/dev/nvidia0"})
    if (std::filesystem::exists(node, ec)) return false;
  return true;
#else
  return false;
#endif
}

}  // namespace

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
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;  // the user's choice stands
  const bool software = !dummy && !chosen && NoGpuDevice();
  if (software) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (log) log->Log("video: no GPU device; using the software renderer");
  }
  if (!dummy && !software) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_ && config.vsync) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer_ && !chosen && SoftwareGl(renderer_)) {
    // OpenGL rasterised by the processor (Mesa's llvmpipe) costs many times SDL's own
    // software renderer per frame, and reads layers back through GL. That renderer then,
    // writing the window's pixels itself rather than through a GL texture.
    if (log) log->Log(std::string("video: OpenGL is drawn by the processor (") + SoftwareGl(renderer_) +
                      "); using the software renderer");
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  return Letterbox::ForWindow(w, h);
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
