/*
 * Turns the settings file and the environment into the AppSettings that Current() hands out. Both
 * sources go through one table, kSettings, whose setters store a value only when it passes their
 * check, so a refused one leaves what was there before. LoadAppSettings fixes the order: built-in
 * defaults, then the file through Parse, then ApplyEnvironment, so the later source wins. Problems
 * collect in a list on the way and are logged at the end.
 */
#include "core/settings.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/services.h"
#include "text/strings.h"

namespace pt {

namespace {
// Writes out only on success, so a refused version leaves the field as it was. Infinity, NaN and
// negative numbers are refused.
bool ParseVersion(const std::string& v, float& out) {
  float f = 0;
  if (!ParseNumber(v, f) || !std::isfinite(f) || f < 0) return false;
  out = f;
  return true;
}

// Accepts only http(s) addresses; the client refuses plain http to anything but loopback.
bool ValidUrl(const std::string& u) {
  return (u.rfind("https://", 0) == 0 || u.rfind("http://", 0) == 0) && u.find_first_of(" \t\r\n") == std::string::npos;
}

// Reads a value into the settings; the problem with it, or nothing when it was taken.
using Setter = std::optional<std::string> (*)(AppSettings&, const std::string& value);

// The checks run on the value as given; trailing slashes come off the stored copy afterwards, all
// of them, so an address ending in "//" loses both.
std::optional<std::string> SetServiceUrl(AppSettings& s, const std::string& v) {
  if (!ValidUrl(v)) return "not an http(s) address";
  s.serviceUrl = v;
  while (!s.serviceUrl.empty() && s.serviceUrl.back() == '/') s.serviceUrl.pop_back();
  return std::nullopt;
}

std::optional<std::string> SetContactEmail(AppSettings& s, const std::string& v) {
  if (v.find('@') == std::string::npos || v.find_first_of(" \t?&") != std::string::npos) return "not an e-mail address";
  s.contactEmail = v;
  return std::nullopt;
}

std::optional<std::string> SetVersion(AppSettings& s, const std::string& v) {
  if (!ParseVersion(v, s.version)) return "not a version number";
  return std::nullopt;
}

std::optional<std::string> SetDevice(AppSettings& s, const std::string& v) {
  if (v != "Android" && v != "IOS") return "must be Android or IOS";
  s.device = v;
  return std::nullopt;
}

std::optional<std::string> SetFirstLanguage(AppSettings& s, const std::string& v) {
  if (v != "system" && v != "chs" && v != "eng") return "must be system, chs or eng";
  s.firstLanguage = v;
  return std::nullopt;
}

// The field is a template argument, so each path setting gets a plain function that fits Setter.
// An empty value passes, which lets a source clear the path.
template <std::string AppSettings::*field>
std::optional<std::string> SetPath(AppSettings& s, const std::string& v) {
  if (v.find_first_of("\r\n") != std::string::npos) return "not a file path";
  s.*field = v;
  return std::nullopt;
}

// One row a setting: its key in settings.ini, the environment variable that overrides it,
// and how its value is read.
struct SettingRow {
  const char* key;
  const char* env;
  Setter set;
};

constexpr SettingRow kSettings[] = {
    {"service_url", "POEM_TILES_SERVICE_URL", SetServiceUrl},
    {"contact_email", "POEM_TILES_CONTACT_EMAIL", SetContactEmail},
    {"version", "POEM_TILES_VERSION", SetVersion},
    {"device", "POEM_TILES_DEVICE", SetDevice},
    {"local_server", "POEM_TILES_LOCAL_SERVER", SetPath<&AppSettings::localServer>},
    {"ca_file", "POEM_TILES_CA_FILE", SetPath<&AppSettings::caFile>},
    {"first_language", "POEM_TILES_FIRST_LANGUAGE", SetFirstLanguage},
};

void Set(AppSettings& s, const SettingRow& row, const std::string& value, std::vector<std::string>* problems) {
  if (std::optional<std::string> problem = row.set(s, value); problem && problems)
    problems->push_back("setting " + std::string(row.key) + ": " + *problem);
}

const SettingRow* Find(const std::string& key) {
  for (const SettingRow& row : kSettings)
    if (key == row.key) return &row;
  return nullptr;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> AppSettings::Keys() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SettingRow& row : kSettings) out.emplace_back(row.key, row.env);
  return out;
}

// Lines apply in order, so a key given twice ends with its last accepted value.
AppSettings AppSettings::Parse(const std::string& text, std::vector<std::string>* problems) {
  AppSettings s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a value cuts it
    // too: "ca_file = a#b" is read as "a".
    line = std::string(Trim(line.substr(0, line.find('#'))));
    if (line.empty()) continue;
    // The first '=' splits the line, so a value may hold more of them.
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      if (problems) problems->push_back("settings line without '=': " + line);
      continue;
    }
    const std::string key(Trim(line.substr(0, eq)));
    if (const SettingRow* row = Find(key)) Set(s, *row, std::string(Trim(line.substr(eq + 1))), problems);
    else if (problems) problems->push_back("setting " + key + ": unknown key");
  }
  return s;
}

void AppSettings::ApplyEnvironment(const std::function<const char*(const char*)>& getenv,
                                   std::vector<std::string>* problems) {
  // A variable that is set but empty still reaches its setter: it clears a path, while SetDevice
  // refuses it and keeps the earlier value.
  for (const SettingRow& row : kSettings)
    if (const char* v = getenv(row.env)) Set(*this, row, std::string(Trim(v)), problems);
}

void LoadAppSettings(Resources& resources, Logger* log) {
  std::vector<std::string> problems;
  std::optional<std::string> text = resources.LoadBytes("settings.ini");
  if (!text) problems.push_back("settings.ini is missing; using the built-in settings");
  AppSettings s = text ? AppSettings::Parse(*text, &problems) : AppSettings{};
  s.ApplyEnvironment([](const char* name) { return std::getenv(name); }, &problems);
  if (log)
    for (const std::string& p : problems) log->Log(p);
  AppSettings::Current() = s;
}

// The static is built on the first call, so code that runs before LoadAppSettings sees the
// defaults.
AppSettings& AppSettings::Current() {
  static AppSettings s;
  return s;
}

}  // namespace pt
