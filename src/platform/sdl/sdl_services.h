#pragma once
// The small SDL services: assets through SDL_RWops, the debug log through SDL_Log, links
// through SDL_OpenURL, and where the preferences file lives.
#include <string>

#include "platform/services.h"

struct SDL_RWops;

namespace pt::sdl {

// Reads assets through SDL_RWops, so the same code reads from a folder on the desktop
// and from the application package on Android (where the folder is empty).
class SdlResources : public Resources {
 public:
  explicit SdlResources(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> LoadText(const std::string& name) override;
  std::optional<std::string> LoadBytes(const std::string& path) override;
  std::optional<std::string> LoadPrefix(const std::string& path, size_t n) override;
  // The asset file to read as a stream (for music); null when it cannot be opened.
  SDL_RWops* Open(const std::string& path) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// Writes to SDL_Log while enabled; quiet otherwise.
class SdlLogger : public Logger {
 public:
  explicit SdlLogger(bool enabled) : enabled_(enabled) {}
  void Log(const std::string& line) override;
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
};

// The system clipboard.
class SdlClipboard : public TextSharer {
 public:
  explicit SdlClipboard(Logger* log) : log_(log) {}
  bool ShareText(const std::string& text) override;

 private:
  Logger* log_;
};

class SdlLinks : public LinkOpener {
 public:
  explicit SdlLinks(Logger* log) : log_(log) {}
  bool Open(const std::string& url) override;

 private:
  Logger* log_;
};

// The preferences file: "<dir>/prefs.txt" with dir from POEM_TILES_PREFS_DIR (created
// when missing) or SDL's per-user folder for the game. Empty when neither is usable.
std::string PrefsFilePath(Logger* log);

// The first language the system (or the browser) prefers, as "zh-TW" or "en"; empty when
// it names none.
std::string PreferredLanguage();

}  // namespace pt::sdl
