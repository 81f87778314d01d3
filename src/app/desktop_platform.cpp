// The desktop's parts: preferences in a file of the player's data folder, HTTP through
// libcurl, a leaderboard service started beside the game when nothing answers at its
// loopback address, the automation driver on standard input and output, and a frame loop
// of its own.
#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "app/automation.h"
#include "app/game_app.h"
#include "app/install_paths.h"
#include "app/local_service.h"
#include "app/platform.h"
#include "core/settings.h"
#include "platform/curl/curl_http.h"
#include "platform/file_prefs.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_services.h"

#ifndef PT_INSTALL_ASSETS_DIR
#define PT_INSTALL_ASSETS_DIR ""
#endif

namespace pt::app {

namespace {

// Requests of the first frame (the version check, shares kept from the last run) wait
// for the end of the start-up, so libcurl is loaded after the first screen's frames.
CurlConfig GameCurlConfig() {
  CurlConfig c;
  c.holdStartup = true;
  return c;
}

// A quit asked for by the game goes the way a closed window does: the frame loop ends.
class SdlExit : public AppExit {
 public:
  void Quit() override {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
};

class DesktopPlatform : public Platform {
 public:
  explicit DesktopPlatform(Logger* log)
      : log_(log),
        prefs_(sdl::PrefsFilePath(log), log),
        store_(prefs_.path().empty() ? std::string() : std::filesystem::path(prefs_.path()).parent_path().string(), log),
        http_(GameCurlConfig(), log),
        clipboard_(log) {}

  Prefs& prefs() override { return prefs_; }
  TextStore& store() override { return store_; }
  HttpClient& http() override { return http_; }
  TextSharer& sharer() override { return clipboard_; }
  AppExit* exit() override { return &exit_; }

  void UseSettings(const AppSettings& settings, const std::string& assetsFolder) override {
    http_.SetCaFile(settings.caFile);
    if (const std::string prefs = sdl::PrefsFilePath(nullptr); !prefs.empty())
      local_ = std::make_unique<LocalService>(settings.serviceUrl, settings.localServer, assetsFolder,
                                              (std::filesystem::path(prefs).parent_path() / "leaderboard").string(),
                                              log_);
  }

  std::unique_ptr<Automation> MakeAutomation() override { return std::make_unique<Automation>(0, stdout); }

  void StartupOver() override { http_.EndHold(); }

 private:
  Logger* log_;
  FilePrefs prefs_;
  FileTextStore store_;  // beside the preferences
  CurlHttp http_;
  sdl::SdlClipboard clipboard_;
  SdlExit exit_;
  std::unique_ptr<LocalService> local_;  // a leaderboard service started for this run
};

}  // namespace

std::unique_ptr<Platform> MakePlatform(Logger* log) { return std::make_unique<DesktopPlatform>(log); }

// The audio thread fills it whatever the frame loop does: short, for prompt effects.
int AudioBufferFrames() { return sdl::SdlAudio::kDefaultBufferFrames; }

std::string DefaultAssetsFolder() { return FindAssetFolder(ExecutableFolder(), PT_INSTALL_ASSETS_DIR).string(); }

int RunOnPlatform(const Options& options) { return RunGame(options); }

}  // namespace pt::app
