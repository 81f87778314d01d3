#pragma once
// A game screen driven by the headless engine and drawn by the SDL renderer (software,
// under SDL's dummy video driver) at the design size, for benchmarks and screenshots.
#include <memory>
#include <string>

#include "core/controller.h"
#include "game/game_controller.h"
#include "platform/headless/headless.h"
#include "platform/render.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_video.h"

namespace pt::bench {

class GameScreen {
 public:
  // A window of width x height pixels; the shipped assets, which app().resources.texts may override.
  explicit GameScreen(int width = 1920, int height = 1080);
  ~GameScreen();

  HeadlessApp& app() { return *app_; }
  GameController& game() { return *GameController::instate; }
  // The first scene, the choices, then the game scene until its set-up pause is over.
  void Boot(const GameChoice& choice, Lng lng = Lng::Chs);
  // Presses the start button (one player) or both Ready buttons (two players).
  void StartPlay();
  // Hands the frame's drawing to SDL, which only queues it until Present (or a read).
  void Draw();
  // As the game's loop draws: the frame's items collected, and when they changed, drawn
  // only where they did (parts) or whole. False when nothing changed (nothing drawn).
  bool DrawChanges(bool parts);
  void Present() { window_->Present(); }
  bool Save(const std::string& path, std::string& error);

 private:
  std::unique_ptr<sdl::SdlSystem> system_;
  std::unique_ptr<sdl::SdlWindow> window_;
  std::unique_ptr<sdl::Fonts> fonts_;
  std::unique_ptr<HeadlessApp> app_;
  std::unique_ptr<sdl::SdlRenderer> renderer_;
  Letterbox lb_;
  DrawList list_;
};

// Drags the right tile onto the first wrong answer slot of the board; false when none.
bool PlaceOne(HeadlessApp& app, PlayerBoard& b);

}  // namespace pt::bench
