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
  // Requests made before this many polls wait for that poll to start (and libcurl to be
  // loaded then): the game's 1 keeps the library out of its first frame.
  int startAfterPolls = 0;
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
  int polls_ = 0;
  std::vector<std::shared_ptr<HttpCall>> held_;  // begun before startAfterPolls
  std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by easy handle
  long connections_ = 0;
};

}  // namespace pt
