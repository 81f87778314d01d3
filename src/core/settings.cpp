#include "core/settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/services.h"

namespace pt {

namespace {
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ParseVersion(const std::string& v, float& out) {
  float f = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
  if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(f) || f < 0) return false;
  out = f;
  return true;
}

// Accepts only http(s) addresses; the client refuses plain http to anything but loopback.
bool ValidUrl(const std::string& u) {
  return (u.rfind("https://", 0) == 0 || u.rfind("http://", 0) == 0) && u.find_first_of(" \t\r\n") == std::string::npos;
}

bool Set(AppSettings& s, const std::string& key, const std::string& value, std::vector<std::string>* problems) {
  auto bad = [&](const std::string& why) {
    if (problems) problems->push_back("setting " + key + ": " + why);
    return false;
  };
  if (key == "service_url") {
    if (!ValidUrl(value)) return bad("not an http(s) address");
    s.serviceUrl = value;
    while (!s.serviceUrl.empty() && s.serviceUrl.back() == '/') s.serviceUrl.pop_back();
  } else if (key == "contact_email") {
    if (value.find('@') == std::string::npos || value.find_first_of(" \t?&") != std::string::npos)
      return bad("not an e-mail address");
    s.contactEmail = value;
  } else if (key == "version") {
    if (!ParseVersion(value, s.version)) return bad("not a version number");
  } else if (key == "device") {
    if (value != "Android" && value != "IOS") return bad("must be Android or IOS");
    s.device = value;
  } else if (key == "local_server") {
    if (value.find_first_of("\r\n") != std::string::npos) return bad("not a file path");
    s.localServer = value;
  } else if (key == "ca_file") {
    if (value.find_first_of("\r\n") != std::string::npos) return bad("not a file path");
    s.caFile = value;
  } else {
    return bad("unknown key");
  }
  return true;
}
}  // namespace

AppSettings AppSettings::Parse(const std::string& text, std::vector<std::string>* problems) {
  AppSettings s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      if (problems) problems->push_back("settings line without '=': " + line);
      continue;
    }
    Set(s, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), problems);
  }
  return s;
}

void AppSettings::ApplyEnvironment(const std::function<const char*(const char*)>& getenv,
                                   std::vector<std::string>* problems) {
  static const std::pair<const char*, const char*> kVars[] = {
      {"POEM_TILES_SERVICE_URL", "service_url"},
      {"POEM_TILES_CONTACT_EMAIL", "contact_email"},
      {"POEM_TILES_VERSION", "version"},
      {"POEM_TILES_DEVICE", "device"},
      {"POEM_TILES_CA_FILE", "ca_file"},
      {"POEM_TILES_LOCAL_SERVER", "local_server"},
  };
  for (auto [var, key] : kVars)
    if (const char* v = getenv(var)) Set(*this, key, Trim(v), problems);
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

AppSettings& AppSettings::Current() {
  static AppSettings s;
  return s;
}

}  // namespace pt
