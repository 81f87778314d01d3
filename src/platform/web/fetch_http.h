#pragma once
// The HTTP client on the browser's fetch. The page and the leaderboard service share an
// origin, so only the path and query of an address are used, relative to the page; the
// browser then applies its own rules (no cookies to elsewhere, https where the page is).
// Replies are collected by Poll once a frame, like the other back ends.
#include <map>
#include <memory>
#include <string>

#include "platform/http.h"

namespace pt {
class Logger;
}

namespace pt::web {

// "https://host:8443/api/scores?x=1" -> "api/scores?x=1"; "/api/x" -> "api/x"; an address
// with no path is the page's folder, "./".
std::string PageRelative(const std::string& url);

struct FetchConfig {
  int totalTimeoutMs = 20000;
  size_t maxReplyBytes = 64 * 1024;
};

class FetchHttp : public HttpClient {
 public:
  explicit FetchHttp(FetchConfig config = {}, Logger* log = nullptr);
  ~FetchHttp() override;
  FetchHttp(const FetchHttp&) = delete;
  FetchHttp& operator=(const FetchHttp&) = delete;

  void Poll() override;
  size_t running() const { return calls_.size(); }

 protected:
  void Begin(std::shared_ptr<HttpCall> call) override;

 private:
  FetchConfig config_;
  Logger* log_;
  std::map<int, std::shared_ptr<HttpCall>> calls_;  // by the page's fetch id
};

}  // namespace pt::web
