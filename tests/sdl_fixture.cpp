#include "sdl_fixture.h"

#include <cstdlib>

namespace pt::sdl {

namespace {
WindowConfig Sized(int width, int height) {
  WindowConfig wc;
  wc.width = width;
  wc.height = height;
  return wc;
}
}  // namespace

void PrintTo(const Pixel& p, std::ostream* os) { *os << "{" << p.r << ", " << p.g << ", " << p.b << "}"; }

Element* Placed(Element* parent, const char* name, Rect r) {
  Element* e = parent->CreateChild(name);
  e->anchor = e->pivot = {0, 0};
  e->anchoredPosition = {r.x, r.y};
  e->size = {r.w, r.h};
  return e;
}

Image* PlacedFill(Element* parent, const char* name, Rect r, Color c, float radius, float border) {
  auto* img = Placed(parent, name, r)->AddComponent<Image>();
  img->color = c;
  img->cornerRadius = radius;
  img->border = border;
  return img;
}

SdlWindowTest::SdlWindowTest(int width, int height)
    : dummyDriver_(setenv("SDL_VIDEODRIVER", "dummy", 1) == 0),
      window_(Sized(width, height), nullptr),
      fonts_(FontConfig{}, &log_) {}

SdlWindowTest::~SdlWindowTest() { renderer_.reset(); }

SdlRenderer& SdlWindowTest::Renderer(size_t textBudget) {
  renderer_.reset();
  renderer_ = std::make_unique<SdlRenderer>(window_.renderer(), &resources_, fonts_, &log_, textBudget);
  return *renderer_;
}

Letterbox SdlWindowTest::ReferenceFit() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(window_.renderer(), &w, &h);
  return Letterbox::Fit(w, h);
}

Pixel SdlWindowTest::At(int x, int y) const {
  const std::vector<Uint8> px = ReadRgb({x, y, 1, 1});
  return {px[0], px[1], px[2]};
}

std::vector<Uint8> SdlWindowTest::ReadRgb(SDL_Rect area) const {
  std::vector<Uint8> buf(static_cast<size_t>(area.w * area.h * 3));
  SDL_RenderReadPixels(window_.renderer(), &area, SDL_PIXELFORMAT_RGB24, buf.data(), area.w * 3);
  return buf;
}

}  // namespace pt::sdl
