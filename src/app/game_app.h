#pragma once
// The game as a program: the SDL services, the engine and the frame loop. The loop is
// one call a frame (Tick) so a host that owns the loop (the browser) can drive it; the
// desktop loop is Tick then Pace until Tick says the run is over.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"

namespace pt {
class Engine;
class Site;
}

namespace pt::app {

struct AutomationView;
class Automation;

class GameApp {
 public:
  // Monotonic seconds; the default reads the steady clock.
  using Clock = std::function<double()>;

  // Builds the SDL services and the engine and loads the first scene. Throws
  // std::runtime_error when SDL cannot start.
  explicit GameApp(const Options& options, Clock clock = {});
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Applies the launch choices of the command line. 0, or the exit status to end with
  // (a message is on stderr).
  int Start();
  // One frame: events, a step of the engine, drawing, screenshots, present. Never waits.
  // A frame that would draw what is on screen already is neither drawn nor presented.
  // False once the run is over.
  bool Tick();
  // Waits until the next frame is due: after a frame that changed the screen, the frame
  // cap; after one that did not, until input, the next delayed call or timed wait, or
  // the next idle frame (a tenth of a second); in the background until the return. For
  // hosts that do not pace frames themselves.
  void Pace();
  // Ends the run: reports screenshots not taken. The process exit status.
  int Finish();

  Engine& engine();
  // The interface face from another font file from now on (the browser's fuller font,
  // fetched after the first frame): every text is laid out and drawn again with it.
  void UseInterfaceFont(const std::string& path);
  // The poem face from a font file that arrived after the first frame (the browser's).
  void UsePoemFont(const std::string& path);
  // The music from an asset that arrived after the first frame: it plays if music is on.
  void UseMusic(const std::string& asset);
  // Picture files were replaced: the drawn copies are dropped and read again.
  void PicturesChanged();
  // Whether the poem face's own font has every character of text now (the interface
  // face's may have some too, but a poem is not to be drawn in it).
  bool PoemFontHas(std::string_view text);
  // What the site the game is served from says to the game (the browser's); null: none.
  void UseSite(Site* site);
  // Frames presented so far.
  uint64_t presentCount() const;
  // What the drawing has cost so far, counted (a host that times its frames says which
  // kind of work a slow one did).
  struct DrawCounts {
    uint64_t presents = 0;
    uint64_t layersDrawn = 0;     // fading groups drawn into a layer (not taken as kept)
    uint64_t textRasterised = 0;  // pieces of text rasterised and uploaded
    uint64_t layerPixels = 0;     // pixels of layers blended
    uint64_t filledPixels = 0;    // pixels of layers filled as one colour instead
    uint64_t itemsDrawn = 0;      // draw-list items of the frames drawn
  };
  DrawCounts drawCounts() const;
  // The driver of --automation, null without it. On the desktop it reads standard input;
  // a host without one (the browser) gives it commands with Submit and sets where the
  // answers go.
  Automation* automation();

 private:
  struct Parts;
  void HandleEvents();
  void Step();
  void Draw();
  void TakeScreenshots();
  void Present();
  void FirstPresented();
  // Ends the start-up once the first screen has had its time (see kStartupSeconds).
  void EndStartupWhenDue();
  AutomationView View();
  void WaitForInput(double seconds);
  void UseFontFile(bool poem, const std::string& path);

  const Options options_;
  Clock clock_;
  std::unique_ptr<Parts> p_;
};

// Runs the game until the window closes or the frame limit is reached. Returns the
// process exit status.
int RunGame(const Options& options);

}  // namespace pt::app
