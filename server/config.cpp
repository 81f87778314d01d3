#include "config.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>

#include "records.h"

namespace pts {

namespace {

using Setter = std::function<std::optional<std::string>(Config&, const std::string&)>;

struct Option {
  const char* name;  // without the leading "--"
  const char* arg;   // nullptr for a switch
  const char* help;
  Setter set;
};

Setter Text(std::string Config::*field) {
  return [field](Config& c, const std::string& v) -> std::optional<std::string> {
    if (v.empty()) return std::string("wants a value");
    c.*field = v;
    return std::nullopt;
  };
}

Setter Number(int Config::*field, int lo, int hi) {
  return [field, lo, hi](Config& c, const std::string& v) -> std::optional<std::string> {
    std::optional<int> n = ParseInt(v, lo, hi);
    if (!n) return "wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    c.*field = *n;
    return std::nullopt;
  };
}

std::optional<std::string> SetListen(Config& c, const std::string& v) {
  const size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::string("wants ADDR:PORT");
  std::string host = v.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::optional<int> port = ParseInt(v.substr(colon + 1), 0, 65535);
  if (!port) return std::string("wants a port from 0 to 65535");
  c.listenHost = host;
  c.listenPort = static_cast<unsigned short>(*port);
  return std::nullopt;
}

std::optional<std::string> SetVersionReply(Config& c, const std::string& v) {
  size_t commas = 0;
  for (char ch : v) commas += ch == ',';
  if (commas != 3) return std::string("wants four fields joined by \",\": APPLE_VERSION,ANDROID_VERSION,APPLE_LINK,ANDROID_LINK");
  for (int i = 0; i < 2; ++i) {
    const size_t start = i == 0 ? 0 : v.find(',') + 1;
    const std::string field = v.substr(start, v.find(',', start) - start);
    double d = 0;
    auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), d);
    if (field.empty() || ec != std::errc() || p != field.data() + field.size())
      return "field " + std::to_string(i + 1) + " must be a version number such as 0.9";
  }
  if (v.find_first_of("\r\n") != std::string::npos) return std::string("must be one line");
  c.versionReply = v;
  return std::nullopt;
}

const std::vector<Option>& Options() {
  static const std::vector<Option> kOptions = {
      {"listen", "ADDR:PORT", "address and port to serve (default 127.0.0.1:8443)", SetListen},
      {"data", "DIR", "folder of the embedded SQLite database (default ./poem-tiles-data)", Text(&Config::dataDir)},
      {"db", "URL", "postgresql://... database, used instead of SQLite", Text(&Config::dbUrl)},
      {"assets", "DIR", "game assets folder: the known poem titles are read from its theme files", Text(&Config::assetsDir)},
      {"titles", "FILE", "file of known poem titles, one a line (instead of --assets)", Text(&Config::titlesFile)},
      {"cert", "FILE", "PEM certificate chain: serve HTTPS (needs --key)", Text(&Config::certFile)},
      {"key", "FILE", "PEM private key of --cert", Text(&Config::keyFile)},
      {"version-reply", "TEXT", "reply of /App/Version.php: APPLE_VER,ANDROID_VER,APPLE_LINK,ANDROID_LINK (default 0.8,0.8,,)", SetVersionReply},
      {"web", "DIR", "also serve the browser build's files from DIR", Text(&Config::webDir)},
      {"rate-limit", "N", "uploads a minute per client address (default 30; 0 turns the limit off)", Number(&Config::rateLimit, 0, 1000000)},
      {"rate-burst", "N", "uploads a client address may send at once before the limit applies (default 10)", Number(&Config::rateBurst, 1, 1000000)},
      {"trust-proxy", nullptr, "take the client address from X-Forwarded-For (only behind your own reverse proxy)",
       [](Config& c, const std::string&) -> std::optional<std::string> { c.trustProxy = true; return std::nullopt; }},
      {"threads", "N", "network threads (default: one per core)", Number(&Config::threads, 1, 1024)},
      {"db-threads", "N", "database threads and connections (default 4)", Number(&Config::dbThreads, 1, 256)},
      {"max-connections", "N", "open connections at most; more are closed at once (default 1024)", Number(&Config::maxConnections, 1, 1000000)},
      {"header-timeout-ms", "MS", "time to send a request's headers (default 10000)", Number(&Config::headerTimeoutMs, 1, 3600000)},
      {"body-timeout-ms", "MS", "time to send a request's body (default 10000)", Number(&Config::bodyTimeoutMs, 1, 3600000)},
      {"idle-timeout-ms", "MS", "time a kept-alive connection may wait for its next request (default 30000)", Number(&Config::idleTimeoutMs, 1, 3600000)},
      {"cache-ms", "MS", "how long a board is answered from memory (default 500; 0: always from the database)", Number(&Config::cacheMs, 0, 1000)},
      {"quiet", nullptr, "no request log lines",
       [](Config& c, const std::string&) -> std::optional<std::string> { c.quiet = true; return std::nullopt; }},
  };
  return kOptions;
}

const Option* Find(std::string_view name) {
  for (const Option& o : Options())
    if (name == o.name) return &o;
  return nullptr;
}

std::string EnvName(std::string_view name) {
  std::string out = "POEM_TILES_SERVER_";
  for (char ch : name) out += ch == '-' ? '_' : static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  return out;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

ParseResult Fail(std::string message) { return {std::nullopt, std::move(message), 2}; }

}  // namespace

std::string HelpText() {
  std::string out =
      "Usage: poem-tiles-server [OPTIONS]\n"
      "       poem-tiles-server [--data DIR | --db URL] admin list POEM LEVEL | delete ID | export\n\n"
      "Serves the Poem Tiles leaderboard: POST /App/GetRecord_Game.php, POST /App/UploadRecord.php,\n"
      "GET /App/Version.php and GET /healthz.\n\nOptions:\n";
  for (const Option& o : Options()) {
    std::string left = std::string("  --") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    out += left + o.help + "\n";
  }
  out +=
      "  --settings FILE         read \"name = value\" lines (names as above, without \"--\")\n"
      "  --help                  this text\n\n"
      "Every option can also come from the environment as POEM_TILES_SERVER_NAME (for example\n"
      "POEM_TILES_SERVER_DB); flags win over the environment, which wins over the settings file.\n";
  return out;
}

ParseResult ParseCommandLine(int argc, const char* const* argv, const char* const* envp) {
  std::map<std::string, std::string> fromFlags;
  std::string settingsFile;
  Config c;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return {std::nullopt, HelpText(), 0};
    if (a == "admin") {
      c.admin.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a.rfind("--", 0) != 0) return Fail("unknown argument " + a + " (see --help)");
    std::string name = a.substr(2);
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "settings") {
      if (!value && i + 1 < argc) value = argv[++i];
      if (!value) return Fail("--settings wants a file");
      settingsFile = *value;
      continue;
    }
    const Option* o = Find(name);
    if (!o) return Fail("unknown option --" + name + " (see --help)");
    if (o->arg && !value) {
      if (i + 1 >= argc) return Fail("--" + name + " wants " + o->arg);
      value = argv[++i];
    }
    fromFlags[name] = value.value_or("");
  }
  std::map<std::string, std::string> merged;
  if (!settingsFile.empty()) {
    std::ifstream in(settingsFile);
    if (!in) return Fail("cannot read settings file " + settingsFile);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      const size_t eq = line.find('=');
      const std::string name = Trim(line.substr(0, eq));
      if (!Find(name)) return Fail(settingsFile + ":" + std::to_string(lineNo) + ": unknown setting " + name);
      merged[name] = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    }
  }
  for (const char* const* e = envp; e && *e; ++e) {
    const std::string kv = *e;
    for (const Option& o : Options()) {
      const std::string env = EnvName(o.name) + "=";
      if (kv.rfind(env, 0) == 0) merged[o.name] = kv.substr(env.size());
    }
  }
  for (auto& [k, v] : fromFlags) merged[k] = v;
  for (const auto& [name, value] : merged) {
    if (std::optional<std::string> err = Find(name)->set(c, value)) return Fail("--" + name + " " + *err);
  }
  if (c.certFile.empty() != c.keyFile.empty()) return Fail("--cert and --key go together");
  if (!c.assetsDir.empty() && !c.titlesFile.empty()) return Fail("give --assets or --titles, not both");
  if (!c.dbUrl.empty() && c.dbUrl.rfind("postgresql://", 0) != 0 && c.dbUrl.rfind("postgres://", 0) != 0)
    return Fail("--db wants a postgresql:// URL");
  return {c, "", 0};
}

}  // namespace pts
