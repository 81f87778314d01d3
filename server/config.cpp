/*
 * Turns the command line, the environment and a settings file into one Config, driven by a single
 * table of options. A table row pairs a setter, which checks a text value and stores it, with a
 * function that shows the default, so parsing and the help text work from the same list.
 * ParseCommandLine gathers raw values by name, lets the stronger source overwrite the weaker, and
 * only then runs the setters and the checks that span two options. A refused setting gives a
 * message and no Config.
 */
#include "config.h"

#include <fstream>
#include <functional>
#include <map>

#include "records.h"
#include "text/strings.h"

namespace pts {

namespace {

// A value as given: nullopt for a switch named without one (a bare flag, or a settings
// line without "=").
using Value = std::optional<std::string>;
using Setter = std::function<std::optional<std::string>(Config&, const Value&)>;
// The default as the help shows it, read from Config{}; "" shows none.
using Shown = std::function<std::string(const Config&)>;

struct Option {
  const char* name;  // without the leading "--"
  const char* arg;   // nullptr for a switch
  const char* help;
  // Returns nullopt on success, otherwise a phrase such as "wants a value", which ParseCommandLine
  // puts after the option's name.
  Setter set;
  Shown shown;
};

// The two functions of a table row without its name and help, so that Text, Number and Switch can
// build them for a given member of Config.
struct Field {
  Setter set;
  Shown shown;
};

// Takes a pointer to a member, so one function serves the plain string settings. Empty text is
// refused: "--data=" is an error, not a way to clear a value from the settings file.
Field Text(std::string Config::*field) {
  return {[field](Config& c, const Value& v) -> std::optional<std::string> {
            if (!v || v->empty()) return std::string("wants a value");
            c.*field = *v;
            return std::nullopt;
          },
          [field](const Config& c) { return c.*field; }};
}

// The bounds are captured for both the check and its message: threads, with 0 and 1024, answers
// "wants a whole number from 0 to 1024". The member is written only once the value has parsed.
Field Number(int Config::*field, int lo, int hi) {
  return {[field, lo, hi](Config& c, const Value& v) -> std::optional<std::string> {
            std::optional<int> n = ParseInt(v.value_or(""), lo, hi);
            if (!n) return "wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            c.*field = *n;
            return std::nullopt;
          },
          [field](const Config& c) { return std::to_string(c.*field); }};
}

// On when named without a value; otherwise the value says which.
Field Switch(bool Config::*field) {
  return {[field](Config& c, const Value& v) -> std::optional<std::string> {
            // Only a missing value means on. "--quiet" is on, while "--quiet=" hands its empty
            // text to ParseSwitch.
            std::optional<bool> on = v ? pt::ParseSwitch(*v) : true;
            if (!on) return std::string("wants true or false (also 1/0, yes/no, on/off)");
            c.*field = *on;
            return std::nullopt;
          },
          [field](const Config& c) { return std::string(c.*field ? "on" : "off"); }};
}

// ADDR:PORT (an IPv6 address in brackets) into host and port.
std::optional<std::string> SplitAddress(const Value& value, std::string& host, unsigned short& port) {
  const std::string v = value.value_or("");
  // The last colon is the separator, because an IPv6 host has colons of its own: "[::1]:8443"
  // splits into "[::1]" and "8443", and the brackets come off below. A colon in first place means
  // that the host is missing.
  const size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::string("wants ADDR:PORT");
  std::string h = v.substr(0, colon);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::optional<int> p = ParseInt(v.substr(colon + 1), 0, 65535);
  if (!p) return std::string("wants a port from 0 to 65535");
  // Both outputs are written only after the port has passed, so a refused value leaves the earlier
  // address whole.
  host = h;
  port = static_cast<unsigned short>(*p);
  return std::nullopt;
}

std::optional<std::string> SetListen(Config& c, const Value& value) { return SplitAddress(value, c.listenHost, c.listenPort); }

std::string ShowAddress(const std::string& host, unsigned short port) {
  // A colon in the host marks IPv6. The brackets that SplitAddress removed go back on, so "::1"
  // and 8443 show as "[::1]:8443" and can be read in again.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string ShowListen(const Config& c) { return ShowAddress(c.listenHost, c.listenPort); }

std::optional<std::string> SetMetricsListen(Config& c, const Value& value) {
  return SplitAddress(value, c.metricsHost, c.metricsPort);
}

// An empty host is the off state of the metrics address; returning "" keeps the help from printing
// a default for it.
std::string ShowMetricsListen(const Config& c) { return c.metricsHost.empty() ? "" : ShowAddress(c.metricsHost, c.metricsPort); }

std::optional<std::string> SetLogFormat(Config& c, const Value& value) {
  const std::string v = value.value_or("");
  if (v != "text" && v != "json") return std::string("wants text or json");
  c.jsonLog = v == "json";
  return std::nullopt;
}

std::optional<std::string> SetVersionReply(Config& c, const Value& value) {
  const std::string v = value.value_or("");
  const std::vector<std::string_view> fields = pt::SplitView(v, ",");
  if (fields.size() != 4) return std::string("wants four fields joined by \",\": APPLE_VERSION,ANDROID_VERSION,APPLE_LINK,ANDROID_LINK");
  // Only the two versions must be numbers. The link fields are taken as given, apart from the line
  // break test below.
  for (int i = 0; i < 2; ++i) {
    double d = 0;
    if (!pt::ParseNumber(fields[static_cast<size_t>(i)], d))
      return "field " + std::to_string(i + 1) + " must be a version number such as 0.9";
  }
  // A flag or an environment variable can carry a line break inside its value.
  if (v.find_first_of("\r\n") != std::string::npos) return std::string("must be one line");
  c.versionReply = v;
  return std::nullopt;
}

// Built on the first call and kept until the program ends, so the pointers that Find returns stay
// valid. A row added here becomes a flag, a settings name, an environment variable and a help
// entry at once; the help lists rows in this order.
const std::vector<Option>& Options() {
  auto row = [](const char* name, const char* arg, const char* help, Field f) {
    return Option{name, arg, help, std::move(f.set), std::move(f.shown)};
  };
  // A nullptr argument marks a switch, which never takes the next word: in "--quiet false",
  // "false" is refused as an unknown argument, and "--quiet=false" is the form that works.
  static const std::vector<Option> kOptions = {
      row("listen", "ADDR:PORT", "address and port to serve", {SetListen, ShowListen}),
      row("data", "DIR", "folder of the embedded SQLite database", Text(&Config::dataDir)),
      row("db", "URL", "postgresql://... database, used instead of SQLite", Text(&Config::dbUrl)),
      row("assets", "DIR", "game assets folder: the known poem titles are read from its theme files", Text(&Config::assetsDir)),
      row("titles", "FILE", "file of known poem titles, one a line (instead of --assets)", Text(&Config::titlesFile)),
      row("cert", "FILE", "PEM certificate chain: serve HTTPS (needs --key)", Text(&Config::certFile)),
      row("key", "FILE", "PEM private key of --cert", Text(&Config::keyFile)),
      row("version-reply", "TEXT", "reply of /App/Version.php: APPLE_VER,ANDROID_VER,APPLE_LINK,ANDROID_LINK",
          {SetVersionReply, [](const Config& c) { return c.versionReply; }}),
      row("web", "DIR", "also serve the browser build's files from DIR", Text(&Config::webDir)),
      row("rate-limit", "N", "uploads a minute per client address; 0 turns the limit off", Number(&Config::rateLimit, 0, 1000000)),
      row("rate-burst", "N", "uploads a client address may send at once before the limit applies", Number(&Config::rateBurst, 1, 1000000)),
      row("trust-proxy", nullptr, "take the client address from X-Forwarded-For (only behind your own reverse proxy)",
          Switch(&Config::trustProxy)),
      row("threads", "N", "network threads; 0: one per core", Number(&Config::threads, 0, 1024)),
      row("db-threads", "N", "database threads and connections", Number(&Config::dbThreads, 1, 256)),
      row("max-connections", "N", "open connections at most; more are closed at once", Number(&Config::maxConnections, 1, 1000000)),
      row("max-per-address", "N", "open connections from one client address at most (the proxy's own are not counted "
          "with --trust-proxy); 0: no limit", Number(&Config::maxPerAddress, 0, 1000000)),
      row("db-timeout-ms", "MS", "longest database work for one request (statement, lock and busy waits); then 503",
          Number(&Config::dbTimeoutMs, 100, 600000)),
      row("stop-timeout-ms", "MS", "after SIGTERM, how long requests in flight may take before their connections are cut",
          Number(&Config::stopTimeoutMs, 0, 600000)),
      row("header-timeout-ms", "MS", "time to send a request's headers", Number(&Config::headerTimeoutMs, 1, 3600000)),
      row("body-timeout-ms", "MS", "time to send a request's body, and the longest wait for a client to take more of a reply", Number(&Config::bodyTimeoutMs, 1, 3600000)),
      row("idle-timeout-ms", "MS", "time a kept-alive connection may wait for its next request", Number(&Config::idleTimeoutMs, 1, 3600000)),
      row("cache-ms", "MS", "how long a board is answered from memory; 0: always from the database", Number(&Config::cacheMs, 0, 1000)),
      row("quiet", nullptr, "no request log lines", Switch(&Config::quiet)),
      row("log-format", "text|json", "request log lines as text, or one JSON object a line",
          {SetLogFormat, [](const Config& c) { return std::string(c.jsonLog ? "json" : "text"); }}),
      row("metrics-listen", "ADDR:PORT",
          "serve GET /metrics (Prometheus text format) on this address only; off when not given (keep it private)",
          {SetMetricsListen, ShowMetricsListen}),
  };
  return kOptions;
}

const Option* Find(std::string_view name) {
  for (const Option& o : Options())
    if (name == o.name) return &o;
  return nullptr;
}

// "trust-proxy" becomes POEM_TILES_SERVER_TRUST_PROXY.
std::string EnvName(std::string_view name) {
  std::string out = "POEM_TILES_SERVER_";
  for (char ch : name) out += ch == '-' ? '_' : static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  return out;
}

ParseResult Fail(std::string message) { return {std::nullopt, std::move(message), 2}; }

}  // namespace

std::string HelpText() {
  std::string out =
      "Usage: poem-tiles-server [OPTIONS]\n"
      "       poem-tiles-server [--data DIR | --db URL] admin list POEM LEVEL | delete ID | export\n"
      "       poem-tiles-server [--data DIR | --db URL] admin list-daily DATE | delete-daily ID | export-daily\n"
      "       poem-tiles-server [--data DIR] admin backup FILE | restore FILE | check\n\n"
      "Serves the Poem Tiles leaderboard: POST /App/GetRecord_Game.php, POST /App/UploadRecord.php,\n"
      "GET /App/Version.php and GET /healthz.\n\nOptions:\n";
  // A fresh Config supplies the defaults, so the help follows any change made to the initial
  // values in the struct.
  const Config defaults{};
  for (const Option& o : Options()) {
    std::string left = std::string("  --") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    // The help column starts at 26. "  --threads N" has 13 characters and gets 13 spaces; "
    // --metrics-listen ADDR:PORT" has 28, so its help starts on the next line, indented by 26.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    const std::string shown = o.shown(defaults);
    out += left + o.help + (shown.empty() ? "" : " (default " + shown + ")") + "\n";
  }
  out +=
      "  --settings FILE         read \"name = value\" lines (names as above, without \"--\")\n"
      "  --help                  this text\n\n"
      "Every option can also come from the environment as POEM_TILES_SERVER_NAME (for example\n"
      "POEM_TILES_SERVER_DB); flags win over the environment, which wins over the settings file.\n"
      "A switch named alone is on; given a value (--quiet=false, POEM_TILES_SERVER_TRUST_PROXY=0,\n"
      "trust-proxy = off) it takes that value: true/false, 1/0, yes/no or on/off.\n";
  return out;
}

// The flags are read first because they name the settings file, yet they are merged last because
// they win.
ParseResult ParseCommandLine(int argc, const char* const* argv, const char* const* envp) {
  // Values stay unchecked text until all sources are merged. A bad "threads = abc" in the settings
  // file therefore does no harm when "--threads 4" overrides it.
  std::map<std::string, Value> fromFlags;
  std::string settingsFile;
  Config c;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return {std::nullopt, HelpText(), 0};
    if (a == "admin") {
      // All words after "admin" are passed on unread, so server options have to stand before it.
      c.admin.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a.rfind("--", 0) != 0) return Fail("unknown argument " + a + " (see --help)");
    std::string name = a.substr(2);
    std::optional<std::string> value;
    // The first "=" splits, so a value may contain more of them: "--titles=a=b.txt" names the file
    // "a=b.txt".
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Handled apart from the table, so a settings file cannot name another one, and no environment
    // variable sets it.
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
      // The next word is the value whatever it looks like, even when it begins with "--".
      value = argv[++i];
    }
    // A repeated flag replaces the earlier one.
    fromFlags[name] = value;
  }
  // Filled from the weakest source to the strongest, with each write replacing what was there.
  // Changing the order of the three steps would change which source wins.
  std::map<std::string, Value> merged;
  if (!settingsFile.empty()) {
    std::ifstream in(settingsFile);
    if (!in) return Fail("cannot read settings file " + settingsFile);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      const std::string_view text = pt::Trim(line);
      if (text.empty() || text[0] == '#') continue;
      const size_t eq = text.find('=');
      // Without "=", eq is npos and substr takes the whole line as the name; the value then stays
      // nullopt, which turns a switch on.
      const std::string name(pt::Trim(text.substr(0, eq)));
      if (!Find(name)) return Fail(settingsFile + ":" + std::to_string(lineNo) + ": unknown setting " + name);
      merged[name] = eq == std::string::npos ? Value() : Value(std::string(pt::Trim(text.substr(eq + 1))));
    }
  }
  for (const char* const* e = envp; e && *e; ++e) {
    const std::string kv = *e;
    for (const Option& o : Options()) {
      // The "=" is part of the comparison, so that the name for "db" does not match
      // POEM_TILES_SERVER_DB_THREADS=8. Variables that match no option are passed over, unlike
      // unknown flags and settings, which are errors.
      const std::string env = EnvName(o.name) + "=";
      if (kv.rfind(env, 0) == 0) merged[o.name] = kv.substr(env.size());
    }
  }
  for (auto& [k, v] : fromFlags) merged[k] = v;
  for (const auto& [name, value] : merged) {
    // Find cannot return nullptr here: names from flags and the file were looked up before, and
    // those from the environment come from the table. The map is sorted, so the first error by
    // name is the one reported.
    if (std::optional<std::string> err = Find(name)->set(c, value)) return Fail("--" + name + " " + *err);
  }
  // True when exactly one of the two is set.
  if (c.certFile.empty() != c.keyFile.empty()) return Fail("--cert and --key go together");
  if (!c.assetsDir.empty() && !c.titlesFile.empty()) return Fail("give --assets or --titles, not both");
  if (!c.dbUrl.empty() && c.dbUrl.rfind("postgresql://", 0) != 0 && c.dbUrl.rfind("postgres://", 0) != 0)
    return Fail("--db wants a postgresql:// URL");
  return {c, "", 0};
}

}  // namespace pts
