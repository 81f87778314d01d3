/*
 * Runs the game scenes by stepping a headless app and draws them through an SDL renderer that
 * shares that app's resources. Boot has to come first, because game() and StartPlay rely on
 * controllers reached through static pointers once scenes are loaded. After that a caller steps
 * the app, queues a frame with Draw or DrawChanges, and presents it.
 */
#include "game_screen.h"

#include <cstdlib>

#include "game/items.h"
#include "game/right_move.h"
#include "platform/render.h"
#include "scenes/scenes.h"

namespace pt::bench {

GameScreen::GameScreen(int width, int height) {
  // The last argument 0 keeps a driver already set in the environment. Both are set before SDL
  // starts, which is when it reads them.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  system_ = std::make_unique<sdl::SdlSystem>();
  sdl::WindowConfig wc;
  wc.width = width;
  wc.height = height;
  wc.vsync = false;
  window_ = std::make_unique<sdl::SdlWindow>(wc, nullptr);
  fonts_ = std::make_unique<sdl::Fonts>(sdl::FontConfig::FromEnvironment(), nullptr);
  app_ = std::make_unique<HeadlessApp>(PT_ASSETS_DIR);
  renderer_ = std::make_unique<sdl::SdlRenderer>(window_->renderer(), &app_->resources, *fonts_, nullptr);
  lb_ = window_->CurrentLetterbox();
  // Layout takes its scale and size from the letterbox that BeginFrame later draws with. It is
  // read once here, so a later change of window size is not followed.
  app_->engine().SetCanvasScale(lb_.scale);
  app_->engine().SetCanvasSize(lb_.canvasSize());
}

GameScreen::~GameScreen() {
  // The renderer goes first, as it was built on the window, the resources and the fonts.
  renderer_.reset();
  app_.reset();
  fonts_.reset();
  window_.reset();
  system_.reset();
}

void GameScreen::Boot(const GameChoice& choice, Lng lng) {
  Engine& eng = app_->engine();
  RegisterScenes(eng);
  eng.LoadSceneNow(kFirstScene);
  app_->Step();
  // Read only after the first scene has stepped; the choices are stored before the chosen scene is
  // loaded, so that they are there when it starts.
  Controller* c = Controller::instate;
  c->ChooseGame(choice);
  c->lng = lng;
  eng.LoadScene(choice.scene);
  app_->Step();
  app_->RunFor(4.2);  // set-up pause and the first fades
}

void GameScreen::StartPlay() {
  std::vector<Element*> buttons;
  auto walk = [&](auto&& self, Element* e) -> void {
    if (e->name() == "StartBtn" || e->name() == "ReadyBtn") buttons.push_back(e);
    for (auto& ch : e->children()) self(self, ch.get());
  };
  for (auto& r : app_->engine().roots()) walk(walk, r.get());
  const bool two = game().nowPlayer >= 2;
  // The taps wait until the tree walk is over, since a tap may change the tree. With two players
  // only ReadyBtn matches, with one only StartBtn.
  for (Element* b : buttons)
    if ((b->name() == "ReadyBtn") == two) app_->Tap(b);
  app_->RunFor(two ? kCountSeconds + 1.0 : 1.0);  // two players: the count before the race
}

void GameScreen::Draw() {
  renderer_->BeginFrame(lb_);
  RenderScene(app_->engine(), *renderer_);
  renderer_->EndFrame();
}

bool GameScreen::DrawChanges(bool parts) {
  list_.Collect(app_->engine());
  if (!list_.Changed()) return false;
  renderer_->BeginFrame(lb_);
  if (parts) {
    list_.DrawChanged(*renderer_);
  } else {
    list_.Draw(*renderer_);
  }
  renderer_->EndFrame();
  return true;
}

bool GameScreen::Save(const std::string& path, std::string& error) {
  Draw();
  // The pixels are read before Present, after which SDL no longer guarantees the back buffer's
  // contents.
  const bool ok = window_->SaveScreenshot(path, error);
  window_->Present();
  return ok;
}

bool PlaceOne(HeadlessApp& app, PlayerBoard& b) {
  const RightMove m = NextRightMove(b);
  if (m) app.Drag(m.tile->element(), m.to->element());
  return static_cast<bool>(m);
}

}  // namespace pt::bench
