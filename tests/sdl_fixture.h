#pragma once
// A real SDL window for the back end's tests: SDL's dummy video driver, its software
// renderer, the game's fonts and pictures held in memory, and reads of the pixels drawn.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <ostream>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"

namespace pt::sdl {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel&) const = default;
};
void PrintTo(const Pixel& p, std::ostream* os);

// A child of parent at r (canvas units), from its bottom-left corner.
Element* Placed(Element* parent, const char* name, Rect r);
// Such a child that is a fill of colour c (rounded by radius; a frame when border is above 0).
Image* PlacedFill(Element* parent, const char* name, Rect r, Color c, float radius = 0, float border = 0);

class SdlWindowTest : public ::testing::Test {
 protected:
  SdlWindowTest(int width, int height);
  ~SdlWindowTest() override;

  // A renderer on the window, kept in renderer_ (the one before it is released first).
  SdlRenderer& Renderer(size_t textBudget = SdlRenderer::kDefaultTextBudget);
  // The landscape reference canvas fitted to the window, bars and all: the renderer's
  // tests draw on that canvas whatever shape of canvas the window itself would choose.
  Letterbox ReferenceFit() const;
  // The window pixel at (x, y), y down from the top.
  Pixel At(int x, int y) const;
  // RGB24 bytes of a window rectangle, row by row.
  std::vector<Uint8> ReadRgb(SDL_Rect area) const;

  CaptureLog log_;
  MemoryResources resources_;

 private:
  bool dummyDriver_;  // set before SDL starts

 protected:
  SdlSystem system_;
  SdlWindow window_;
  Fonts fonts_;  // nothing opened until something is measured or drawn
  std::unique_ptr<SdlRenderer> renderer_;
};

}  // namespace pt::sdl
