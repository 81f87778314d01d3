#pragma once
// The server's settings: flags, then POEM_TILES_SERVER_* environment variables, then a
// settings file of "name = value" lines, then the defaults.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poem_tiles_version.h"

namespace pts {

struct Config {
  std::string listenHost = "127.0.0.1";
  unsigned short listenPort = 8443;
  std::string dataDir = "poem-tiles-data";
  std::string dbUrl;  // postgresql://... instead of SQLite when set
  std::string assetsDir;
  std::string titlesFile;
  std::string certFile;
  std::string keyFile;
  std::string versionReply = std::string(pt::kGameVersionText) + "," + pt::kGameVersionText + ",,";
  std::string webDir;
  int rateLimit = 30;  // uploads a minute per client address; 0 turns the limit off
  int rateBurst = 10;
  bool trustProxy = false;
  int threads = 0;  // 0: one per core
  int dbThreads = 4;
  int maxConnections = 1024;
  int maxPerAddress = 64;  // open connections from one client address; 0: no limit
  int dbTimeoutMs = 5000;  // database work of one request at most (statement, lock and busy waits)
  int stopTimeoutMs = 15000;  // after SIGTERM, connections still open after this are cut
  int headerTimeoutMs = 10000;
  int bodyTimeoutMs = 10000;
  int idleTimeoutMs = 30000;
  int cacheMs = 500;  // boards are kept this long at most; other processes' uploads show after it
  bool quiet = false;
  bool jsonLog = false;        // --log-format json: one JSON object a line
  std::string metricsHost;     // empty: no /metrics
  unsigned short metricsPort = 0;
  std::vector<std::string> admin;  // the words after "admin"
};

struct ParseResult {
  std::optional<Config> config;  // nullopt: print message and exit with exitCode
  std::string message;
  int exitCode = 0;
};

ParseResult ParseCommandLine(int argc, const char* const* argv, const char* const* envp);
std::string HelpText();

}  // namespace pts
