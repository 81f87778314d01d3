#pragma once
// The service's counters in the Prometheus text format. Each thread counts into its own
// shard (no shared cache line on the hot path); a scrape adds the shards up.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pts {

class Metrics {
 public:
  // The route label of a request path: the API's own paths, "web" for the others (the
  // browser build's files, or 404s) and "-" when no request line was read.
  static constexpr std::string_view kRoutes[] = {"/App/GetRecord_Game.php", "/App/UploadRecord.php", "/App/Version.php",
                                                 "/healthz", "/App/GetDailyRecord.php", "/App/UploadDailyRecord.php",
                                                 "web", "-"};
  static constexpr size_t kRouteCount = std::size(kRoutes);
  // Upper bounds of the latency buckets, in seconds (and +Inf).
  static constexpr double kBuckets[] = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                        0.025,  0.05,    0.1,    0.25,  0.5,    1,     2.5, 10};
  static constexpr size_t kBucketCount = std::size(kBuckets);

  Metrics();
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // A request answered: its path ("" when no request line was read), status and time taken.
  void Request(std::string_view path, int status, int64_t micros);
  void UploadsStored(uint64_t n);
  void RateLimited();
  void DatabaseError();
  void BoardCache(bool hit);

  // Values read at each scrape from their owners.
  void SetOpenConnections(std::function<int64_t()> f);
  void SetWaitingConnections(std::function<int64_t()> f);
  void SetDroppedLogLines(std::function<uint64_t()> f);

  // The exposition text of every metric.
  std::string Render() const;

  struct Shard;

 private:
  Shard& Mine();
  const uint64_t instance_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Shard>> shards_;
  std::function<int64_t()> openConnections_;
  std::function<int64_t()> waitingConnections_;
  std::function<uint64_t()> droppedLogLines_;
};

// Answers GET /metrics (and nothing else) on its own address, one request a connection.
class MetricsListener {
 public:
  // Binds and listens; throws on failure. render is called on ioc's thread.
  MetricsListener(boost::asio::io_context& ioc, const std::string& host, unsigned short port,
                  std::function<std::string()> render);
  ~MetricsListener();
  unsigned short Port() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pts
