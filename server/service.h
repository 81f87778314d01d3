#pragma once
// The leaderboard's request handling, independent of the connection it came on.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "async_util.h"
#include "config.h"
#include "records.h"
#include "store.h"

namespace pts {

using Clock = std::chrono::steady_clock;

// Known poem titles: from the game's theme files (with the game's own loader) or a file of
// one title a line. Throws std::runtime_error when nothing can be read.
Titles LoadTitlesFromAssets(const std::string& assetsDir);
Titles LoadTitlesFromFile(const std::string& file);

// Per-address token bucket.
class RateLimiter {
 public:
  RateLimiter(int perMinute, int burst) : perSecond_(perMinute / 60.0), burst_(burst) {}
  // 0 when the request may go ahead, else the whole seconds until it could.
  int Take(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  double perSecond_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point lastPrune_{};  // a full scan at most once a second, however many addresses
};

// Uploads waiting for the disk are written together: one transaction and one sync for all
// that arrived while the previous one was being written; each is answered after it.
class Committer {
 public:
  using Done = Resume<int64_t>;
  Committer(Store& store, std::function<void(const std::vector<Upload>&)> afterCommit);
  ~Committer();
  void Add(Upload u, Done done);
  // Writes what is queued and stops the thread.
  void Stop();

 private:
  void Run();
  Store& store_;
  std::function<void(const std::vector<Upload>&)> afterCommit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::pair<Upload, Done>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view body;
  std::string client;  // address used for rate limits and the log
};

struct Reply {
  int status = 200;
  std::string body;
  int retryAfter = 0;           // seconds, sent as Retry-After when > 0
  const char* allow = nullptr;  // sent as Allow with a 405
};

class Service {
 public:
  Service(Config config, std::unique_ptr<Store> store, Titles titles);
  ~Service();
  asio::awaitable<Reply> Handle(const Request& request);
  // Lets the queued uploads finish; later uploads get 503.
  void Stop();
  Store& store() { return *store_; }

 private:
  asio::awaitable<Reply> Query(const Form& form);
  asio::awaitable<Reply> Upload(const Form& form, const std::string& client);
  asio::awaitable<Reply> Health();
  asio::awaitable<std::shared_ptr<const std::string>> BoardList(const std::string& poem, int level);
  void Forget(const std::string& poem, int level);

  Config config_;
  std::unique_ptr<Store> store_;
  Titles titles_;
  asio::thread_pool dbPool_;
  RateLimiter limiter_;
  // Each network thread keeps its own boards (no lock, no shared counters on the hot path);
  // every commit bumps the generation, which retires all of them.
  const uint64_t instance_;
  std::atomic<uint64_t> generation_{0};
  std::unique_ptr<Committer> committer_;
  std::atomic<bool> stopped_{false};
};

}  // namespace pts
