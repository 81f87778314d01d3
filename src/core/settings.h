#pragma once
// Settings supplied with the build: assets/settings.ini, each key overridable by an
// environment variable for local runs. Each setting is a row of one table (settings.cpp):
// its key, its variable and how its value is read; a new setting is a row and a field.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "poem_tiles_version.h"

namespace pt {

struct AppSettings {
  std::string serviceUrl = "https://127.0.0.1:8443";  // POEM_TILES_SERVICE_URL
  std::string contactEmail = "hello@poemtiles.invalid";  // POEM_TILES_CONTACT_EMAIL
  float version = kGameVersion;                        // POEM_TILES_VERSION
  std::string device = "Android";                      // POEM_TILES_DEVICE: "Android" or "IOS"
  // POEM_TILES_LOCAL_SERVER: the leaderboard server started when service_url is a plain-http
  // loopback address nobody answers at (relative to the game's folder); empty: never.
  std::string localServer;
  std::string caFile;  // POEM_TILES_CA_FILE: certificates trusted for https; empty = the system's
  // POEM_TILES_FIRST_LANGUAGE: the language of a first run (no stored "Lng"): "system" follows
  // the system's language (Chinese when it says none), "chs" or "eng" fix it.
  std::string firstLanguage = "system";

  // Parses "key = value" lines ("#" starts a comment). Unknown keys and bad values are
  // reported through problems and leave the default in place.
  static AppSettings Parse(const std::string& text, std::vector<std::string>* problems);
  // Applies the environment overrides; getenv is injectable for tests.
  void ApplyEnvironment(const std::function<const char*(const char*)>& getenv, std::vector<std::string>* problems);

  // Every setting's key in settings.ini and the environment variable that overrides it.
  static std::vector<std::pair<std::string, std::string>> Keys();

  // The settings in force; set once at start-up.
  static AppSettings& Current();
};

class Resources;
class Logger;
// Reads settings.ini from the assets (a missing file keeps the defaults), applies the
// environment, reports every problem to the log, and makes the result current.
void LoadAppSettings(Resources& resources, Logger* log);

}  // namespace pt
