/*
 * Connects the game's resource, log, clipboard and link interfaces to SDL calls, and finds the
 * preferences path and system language. Asset reads prefix the folder when there is one, and close
 * their stream before returning. Failures come back as nullopt, false or an empty string, with a
 * log line from the clipboard, link and preferences code if a logger was given.
 */
#include "platform/sdl/sdl_services.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pt::sdl {

std::optional<std::string> SdlResources::LoadText(const std::string& name) { return LoadBytes(name + ".txt"); }

std::optional<std::string> SdlResources::LoadBytes(const std::string& path) {
  const std::string full = folder_.empty() ? path : folder_ + "/" + path;
  SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
  if (!rw) return std::nullopt;
  std::string out;
  const Sint64 size = SDL_RWsize(rw);
  // The size only saves reallocations; SDL reports a negative one when it is unknown, and the loop
  // reads to the end regardless.
  if (size > 0) out.reserve(static_cast<size_t>(size));
  char buf[64 * 1024];
  size_t n;
  while ((n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) out.append(buf, n);
  SDL_RWclose(rw);
  return out;
}

// The caller owns the returned stream and must close it.
SDL_RWops* SdlResources::Open(const std::string& path) const {
  const std::string full = folder_.empty() ? path : folder_ + "/" + path;
  return SDL_RWFromFile(full.c_str(), "rb");
}

std::optional<std::string> SdlResources::LoadPrefix(const std::string& path, size_t n) {
  const std::string full = folder_.empty() ? path : folder_ + "/" + path;
  SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
  if (!rw) return std::nullopt;
  std::string out(n, '\0');
  // A read may return fewer bytes than asked. With n = 24 and a 10-byte file, got reaches 10, the
  // next read gives 0, and the resize drops the 14 unused zeros.
  size_t got = 0, k;
  while (got < n && (k = SDL_RWread(rw, out.data() + got, 1, n - got)) > 0) got += k;
  SDL_RWclose(rw);
  out.resize(got);
  return out;
}

void SdlLogger::Log(const std::string& line) {
  // The "%s" keeps percent signs in the line from being taken as format directives.
  if (enabled_) SDL_Log("%s", line.c_str());
}

bool SdlClipboard::ShareText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) == 0) return true;
  if (log_) log_->Log(std::string("clipboard: ") + SDL_GetError());
  return false;
}

bool SdlLinks::Open(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  if (log_) log_->Log("link: cannot open " + url + ": " + SDL_GetError());
  return false;
}

std::string PrefsFilePath(Logger* log) {
  if (const char* dir = std::getenv("POEM_TILES_PREFS_DIR"); dir && *dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec && log) log->Log(std::string("prefs: cannot create ") + dir + ": " + ec.message());
    return (std::filesystem::path(dir) / "prefs.txt").string();
  }
  char* base = SDL_GetPrefPath("PoemTiles", "poem-tiles");
  if (!base) {
    if (log) log->Log(std::string("prefs: no preference folder (") + SDL_GetError() + "); settings are not kept");
    return {};
  }
  // SDL's path already ends in a separator.
  std::string path = std::string(base) + "prefs.txt";
  SDL_free(base);
  return path;
}

std::string PreferredLanguage() {
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return {};
  std::string out;
  // SDL ends the list with an entry whose language is null; country may be null too, giving "en"
  // rather than "en-US".
  if (locales[0].language) {
    out = locales[0].language;
    if (locales[0].country) out += std::string("-") + locales[0].country;
  }
  SDL_free(locales);
  return out;
}

}  // namespace pt::sdl
