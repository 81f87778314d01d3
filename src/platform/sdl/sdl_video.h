#pragma once
// SDL's video side: the library set-up, the window and its renderer, screenshots.
#include <SDL.h>

#include <stdexcept>
#include <string>

#include "platform/letterbox.h"
#include "platform/services.h"

namespace pt::sdl {

// SDL and SDL_ttf for the life of the object. Throws std::runtime_error
// when SDL's video cannot start.
class SdlSystem {
 public:
  SdlSystem();
  ~SdlSystem();
  SdlSystem(const SdlSystem&) = delete;
  SdlSystem& operator=(const SdlSystem&) = delete;
};

struct WindowConfig {
  std::string title = "詩句拼圖 Poem Tiles";
  int width = 1280;
  int height = 720;
  bool vsync = true;
};

// A resizable window with a renderer: hardware with vsync when there is one, software
// under the dummy video driver (and when nothing else works).
class SdlWindow {
 public:
  SdlWindow(const WindowConfig& config, Logger* log);  // throws std::runtime_error
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  const std::string& rendererName() const { return rendererName_; }
  bool vsync() const { return vsync_; }

  // The canvas fitted to the renderer's output (pixels, which may differ from window
  // points on high-density screens).
  Letterbox CurrentLetterbox() const;
  // Renderer pixels per window point, for mouse positions.
  Vec2 PixelsPerPoint() const;
  // Saves what has been drawn so far (call before Present) as a PNG file.
  bool SaveScreenshot(const std::string& path, std::string& error) const;
  void Present() { SDL_RenderPresent(renderer_); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string rendererName_;
  bool vsync_ = false;
};

}  // namespace pt::sdl
