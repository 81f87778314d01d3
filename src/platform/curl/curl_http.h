#pragma once
// The HTTP client on libcurl's multi interface. Poll (once per frame, main thread) moves
// every transfer on without blocking; the multi handle keeps connections for reuse.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace pt {

class Logger;

struct CurlConfig {
  std::string caFile;  // empty: the system's certificates
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 20000;
  size_t maxReplyBytes = 64 * 1024;
  std::string userAgent = "poem-tiles";
  // Requests begun before the first poll (the first frame's: the version check, shares
  // kept from an earlier run) wait for EndHold, so that libcurl is loaded once the game's
  // start-up is over. A request begun after the first poll (one the player asked for)
  // ends the hold: it starts at once, and the held ones with it.
  bool holdStartup = false;
};

// The reason a URL is refused before any transfer, or empty when it may be fetched:
// https anywhere, plain http only to a loopback address.
std::string RefusalOf(const std::string& url);

struct CurlApi;

// libcurl is loaded at the first transfer (curl_api.h).
class CurlHttp : public HttpClient {
 public:
  explicit CurlHttp(CurlConfig config = {}, Logger* log = nullptr);
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  void Poll() override;
  // Starts the held requests; from now on every request starts as it is begun.
  void EndHold();
  bool holding() const { return holding_; }
  // For transfers started from now on.
  void SetCaFile(std::string path) { config_.caFile = std::move(path); }
  size_t running() const { return transfers_.size(); }
  // Connections opened so far (a reused one is counted once).
  long connectionsOpened() const { return connections_; }

  struct Transfer;

 protected:
  void Begin(std::shared_ptr<HttpCall> call) override;

 private:
  void Start(std::shared_ptr<HttpCall> call);
  // status: the reply's HTTP status, 0 when none arrived.
  void End(void* easy, const std::string& error, int status = 0);
  bool Ready(std::string& error);

  CurlConfig config_;
  Logger* log_;
  const CurlApi* api_ = nullptr;
  bool globalInit_ = false;
  void* multi_ = nullptr;
  bool holding_;
  bool polled_ = false;
  std::vector<std::shared_ptr<HttpCall>> held_;  // begun before the first poll, while holding
  std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by easy handle
  long connections_ = 0;
};

}  // namespace pt
