#pragma once
// The leaderboard's request handling, independent of the connection it came on: the API's
// routes as rows {path, method, handler}.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "async_util.h"
#include "committer.h"
#include "config.h"
#include "metrics.h"
#include "rate_limiter.h"
#include "records.h"
#include "request.h"
#include "store.h"
#include "titles.h"

namespace pts {

class Service {
 public:
  using Handler = asio::awaitable<Reply> (Service::*)(const Request&);
  struct Route {
    std::string_view path;
    std::string_view method;
    Handler handler;
  };
  static std::span<const Route> Routes();
  // True when the path is one of the API's, whatever the method.
  static bool Serves(std::string_view path);

  Service(Config config, std::unique_ptr<Store> store, Titles titles);
  ~Service();
  // Any request: an API path with the wrong method gets 405 with Allow, another path 404.
  asio::awaitable<Reply> Handle(const Request& request);
  // Lets the queued uploads finish; later uploads get 503.
  void Stop();
  // Waits for the database work in flight (after Stop, before the network contexts go).
  void Drain();
  Store& store() { return *store_; }
  Metrics& metrics() { return metrics_; }

  // A board's reply list as read at one time, and until when it may be answered.
  struct Kept {
    std::shared_ptr<const std::string> list;  // null: none kept
    Clock::time_point until;
    uint64_t generation = 0;
    uint64_t read = 0;  // which publication of the board it came from (0: none)
  };

 private:
  asio::awaitable<Reply> Query(const Request& request);
  asio::awaitable<Reply> Upload(const Request& request);
  asio::awaitable<Reply> Version(const Request& request);
  asio::awaitable<Reply> Health(const Request& request);
  // The daily board of a date, and an upload to it (poems/wire.h has the fields).
  asio::awaitable<Reply> DailyQuery(const Request& request);
  asio::awaitable<Reply> DailyUpload(const Request& request);
  // An upload that passed its checks: the rate limit, then stored and answered.
  asio::awaitable<Reply> Keep(const Request& request, const pts::Upload& upload);
  using ListJob = std::function<std::string()>;
  std::shared_ptr<const ListJob> DailyBoardJob(std::string day);
  // The board of a known title and level: its place among the boards, or nullopt.
  std::optional<size_t> BoardSlot(const std::string& poem, int level) const;
  asio::awaitable<std::shared_ptr<const std::string>> BoardList(size_t slot);
  std::shared_ptr<const std::string> ReadBoard(size_t slot);  // on a database thread
  static std::shared_ptr<const std::string> OwnHandle(const std::shared_ptr<const std::string>& list);
  Kept Shared(size_t slot);
  // Makes kept the board's shared copy unless a later one is there: its publication, or 0.
  uint64_t Publish(size_t slot, Kept kept);
  void Renew(size_t slot, Kept& mine, uint64_t generation, Clock::time_point now);
  // Retires the cached copies of the board a commit changed.
  void Forget(const std::string& poem, int level);
  using BoardJob = std::function<std::shared_ptr<const std::string>()>;
  using ProblemJob = std::function<std::string()>;
  std::shared_ptr<const BoardJob> ReadBoardJob(size_t slot);
  std::shared_ptr<const ProblemJob> FindProblemJob();
  std::chrono::milliseconds Deadline() const { return std::chrono::milliseconds(config_.dbTimeoutMs + 1000); }
  void WriteFailed(const std::string& why);
  void WriteSucceeded();

  Config config_;
  Metrics metrics_;
  std::unique_ptr<Store> store_;
  Titles titles_;
  asio::thread_pool dbPool_;
  RateLimiter limiter_;
  // Each network thread keeps its own boards (no lock, no shared counters on the hot path);
  // a commit bumps the generation of each board it changed, which retires that board's
  // copies on every thread and no other.
  const uint64_t instance_;
  std::unordered_map<std::string, size_t> titleSlots_;  // title -> its first board (level 0)
  std::vector<std::string> slotTitles_;                  // slot / 3 -> title
  std::unique_ptr<std::atomic<uint64_t>[]> generations_;  // one a board
  // Beside each thread's own copies, the latest read of each board for every thread, so that a
  // board is read about once per expiry rather than once per thread. A thread looks here only
  // when its own copy is missing or near its end, and then only at the publication count
  // unless it changed; each board has its own cache line.
  struct alignas(64) SharedBoard {
    std::mutex mutex;
    Kept kept;                             // under mutex
    std::atomic<uint64_t> published{0};    // kept.read, readable without the lock
    std::atomic<bool> refreshing{false};   // a read-ahead is on its way
  };
  std::unique_ptr<SharedBoard[]> shared_;
  std::unique_ptr<Committer> committer_;
  std::atomic<bool> stopped_{false};
  // The last upload's fate: /healthz says 503 while uploads fail.
  std::atomic<bool> writeFailing_{false};
  std::mutex healthMutex_;
  std::string writeProblem_;
  Clock::time_point writeFailedAt_{};
};

}  // namespace pts
