#pragma once
// The leaderboard service on this machine: when the service address is a plain-http
// loopback one and nothing answers there, poem-tiles-server is started in the background
// (SQLite in the player's data folder) and stopped when the game ends.
#include <optional>
#include <string>

namespace pt {
class Logger;
}

namespace pt::app {

struct LoopbackEndpoint {
  std::string host;  // as written in the address, brackets of IPv6 removed
  int port = 80;
};
// The host and port of a plain-http address on this machine; nothing for any other.
std::optional<LoopbackEndpoint> LocalHttpEndpoint(const std::string& url);
// Whether something accepts a TCP connection there (a refused loopback connect is immediate).
bool Answers(const LoopbackEndpoint& at);

class LocalService {
 public:
  // server: the program (a relative path is taken from the game's own folder); empty: none.
  LocalService(const std::string& serviceUrl, const std::string& server, const std::string& assetsDir,
               const std::string& dataDir, Logger* log);
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

 private:
  Logger* log_;
  int pid_ = -1;
};

}  // namespace pt::app
