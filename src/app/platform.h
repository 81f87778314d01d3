#pragma once
// What differs between the platforms the game runs on: where preferences are kept, how
// HTTP goes out, where the assets are by default, what runs beside the game, where the
// automation driver's commands come from, and who drives the frame loop. Each platform
// defines these in one file (desktop_platform.cpp, web_platform.cpp with the browser's loop
// in web_main.cpp) and CMake compiles that platform's, so a port adds a file.
#include <memory>
#include <string>

#include "app/options.h"

namespace pt {
class HttpClient;
class Logger;
class AppExit;
class Prefs;
class TextStore;
struct AppSettings;
}  // namespace pt

namespace pt::app {

class Automation;

// The platform's services for one run of the game.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Prefs& prefs() = 0;
  // Small texts kept beside the preferences (the unsent shares, the last name typed).
  virtual TextStore& store() = 0;
  virtual HttpClient& http() = 0;
  // Where "Copy result" puts its text.
  virtual TextSharer& sharer() = 0;
  // How the game ends itself (a quit on the title screen); null where it cannot, as a
  // browser page cannot close itself.
  virtual AppExit* exit() { return nullptr; }
  // Once the app's settings are read: what depends on them.
  virtual void UseSettings(const AppSettings& settings, const std::string& assetsFolder) = 0;
  // The --automation driver, reading and answering where this platform can.
  virtual std::unique_ptr<Automation> MakeAutomation() = 0;
  // The start-up is over (GameApp): what was held back until then may start.
  virtual void StartupOver() {}
};

// The services for a run; log outlives them.
std::unique_ptr<Platform> MakePlatform(Logger* log);

// The assets folder when neither --assets nor POEM_TILES_ASSETS names one.
std::string DefaultAssetsFolder();

// The sound device's buffer in sample frames (see SdlAudio).
int AudioBufferFrames();

// Runs the game: the process exit status. Where the host owns the loop (the browser's
// animation frames) it returns once the host runs the game.
int RunOnPlatform(const Options& options);

}  // namespace pt::app
