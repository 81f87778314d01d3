/*
 * Counts requests, latencies and a few service events, and serves the totals over HTTP as
 * Prometheus text. A counting call finds the calling thread's shard and bumps atomics in it,
 * taking the mutex only to create a shard. Render holds that mutex while it adds the shards up and
 * calls the registered gauge functions. The listener runs as coroutines on an io_context: one
 * accepts, and one for each connection reads a request, calls the render function it was given and
 * replies. Stop ends the accepting, while replies under way go on.
 */
#include "metrics.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cstdio>

namespace pts {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr int kFirstStatus = 100;
constexpr int kStatusCount = 500;  // 100 to 599
std::atomic<uint64_t> gInstances{0};

// The shard this thread counts into, and the Metrics it belongs to. Instance numbers start at 1
// and are not reused, so the initial 0 matches no object, and a pointer left over from a destroyed
// Metrics is not followed even if a new one sits at the same address.
struct ThreadShard {
  uint64_t instance = 0;
  Metrics::Shard* shard = nullptr;
};
thread_local ThreadShard tShard;

// Maps a path to its slot in kRoutes, whose last two entries must stay the catch-all and the
// no-request label. With 8 routes the loop compares slots 0 to 5; "/healthz?x=1" loses its query
// and gives 3, an unknown path gives 6, an empty one 7. A fixed set of labels keeps clients from
// creating new series.
size_t RouteIndex(std::string_view path) {
  if (path.empty()) return Metrics::kRouteCount - 1;
  if (const size_t q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
  for (size_t i = 0; i + 2 < Metrics::kRouteCount; ++i)
    if (path == Metrics::kRoutes[i]) return i;
  return Metrics::kRouteCount - 2;
}

// Only this thread writes a shard; a scrape reads it at any time.
void Bump(std::atomic<uint64_t>& c, uint64_t n = 1) { c.store(c.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

// %g drops trailing zeros, so the bounds print as "0.00025" or "10", and it keeps six significant
// digits.
std::string Number(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%g", v);
  return out;
}
}  // namespace

struct Metrics::Shard {
  std::array<std::array<std::atomic<uint64_t>, kStatusCount>, kRouteCount> requests{};
  // One slot more than there are bounds: with 15 bounds, index 15 holds the times above the
  // largest, the +Inf bucket.
  std::array<std::array<std::atomic<uint64_t>, kBucketCount + 1>, kRouteCount> latency{};  // not cumulative
  std::array<std::atomic<uint64_t>, kRouteCount> latencyMicros{};
  std::atomic<uint64_t> uploadsStored{0}, rateLimited{0}, databaseErrors{0}, cacheHits{0}, cacheMisses{0};
};

// Incremented before use, so the first instance is 1 and 0 stays free to mean that a thread has no
// shard yet.
Metrics::Metrics() : instance_(++gInstances) {}
Metrics::~Metrics() = default;

// Returns the calling thread's shard, adding one when the cached shard belongs to another
// instance. The lock keeps push_back apart from a running Render. Shards are held by pointer, so
// their addresses survive the vector's growth, and they stay until the Metrics goes, so the counts
// of a finished thread remain in the totals.
Metrics::Shard& Metrics::Mine() {
  if (tShard.instance != instance_) {
    std::lock_guard lock(mutex_);
    shards_.push_back(std::make_unique<Shard>());
    tShard = {instance_, shards_.back().get()};
  }
  return *tShard.shard;
}

void Metrics::Request(std::string_view path, int status, int64_t micros) {
  Shard& s = Mine();
  const size_t route = RouteIndex(path);
  // Status 200 lands in slot 100. A status outside 100 to 599 has no slot and is left out here,
  // yet its time is still counted below.
  if (status >= kFirstStatus && status < kFirstStatus + kStatusCount) Bump(s.requests[route][static_cast<size_t>(status - kFirstStatus)]);
  const double seconds = static_cast<double>(micros) / 1e6;
  // Finds the first bound not below the time, as a bucket includes its own bound: 3000
  // microseconds is 0.003 s, which passes 0.0025 and stops at 0.005, index 5. At 12 s the loop
  // runs off the end, to +Inf.
  size_t b = 0;
  while (b < kBucketCount && seconds > kBuckets[b]) ++b;
  Bump(s.latency[route][b]);
  // A negative time adds nothing; cast to unsigned it would add a huge number to the sum.
  Bump(s.latencyMicros[route], static_cast<uint64_t>(micros < 0 ? 0 : micros));
}

void Metrics::UploadsStored(uint64_t n) { Bump(Mine().uploadsStored, n); }
void Metrics::RateLimited() { Bump(Mine().rateLimited); }
void Metrics::DatabaseError() { Bump(Mine().databaseErrors); }
void Metrics::BoardCache(bool hit) { Bump(hit ? Mine().cacheHits : Mine().cacheMisses); }

// Render calls f with the mutex held, so f must not call Render, a setter, or a counting method
// that may need a new shard. Once a setter returns, the function it replaced is no longer running
// or called; setting an empty one removes the metric from the output.
void Metrics::SetOpenConnections(std::function<int64_t()> f) {
  std::lock_guard lock(mutex_);
  openConnections_ = std::move(f);
}
void Metrics::SetWaitingConnections(std::function<int64_t()> f) {
  std::lock_guard lock(mutex_);
  waitingConnections_ = std::move(f);
}
void Metrics::SetDroppedLogLines(std::function<uint64_t()> f) {
  std::lock_guard lock(mutex_);
  droppedLogLines_ = std::move(f);
}

std::string Metrics::Render() const {
  std::lock_guard lock(mutex_);
  // Each counter is read on its own with no ordering, so a scrape taken during a Request may see
  // its status count and not yet its latency.
  auto sum = [this](auto field) {
    uint64_t n = 0;
    for (const auto& s : shards_) n += field(*s).load(std::memory_order_relaxed);
    return n;
  };
  std::string out;
  auto head = [&out](const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  auto scalar = [&](const char* name, const char* type, const char* help, uint64_t v) {
    head(name, type, help);
    out += std::string(name) + " " + std::to_string(v) + "\n";
  };

  head("poem_tiles_requests_total", "counter", "Requests answered, by route and status.");
  for (size_t r = 0; r < kRouteCount; ++r)
    for (size_t st = 0; st < kStatusCount; ++st)
      if (const uint64_t n = sum([&](const Shard& s) -> const std::atomic<uint64_t>& { return s.requests[r][st]; }))
        out += "poem_tiles_requests_total{route=\"" + std::string(kRoutes[r]) + "\",status=\"" +
               std::to_string(kFirstStatus + static_cast<int>(st)) + "\"} " + std::to_string(n) + "\n";

  head("poem_tiles_request_duration_seconds", "histogram", "Time from a whole request to its reply written, by route.");
  for (size_t r = 0; r < kRouteCount; ++r) {
    const std::string label = "route=\"" + std::string(kRoutes[r]) + "\"";
    // Prometheus buckets include all the smaller ones, while the shards store them apart: slots of
    // 3, 2 and 0 print as 3, 5 and 5.
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kBucketCount; ++b) {
      cumulative += sum([&](const Shard& s) -> const std::atomic<uint64_t>& { return s.latency[r][b]; });
      out += "poem_tiles_request_duration_seconds_bucket{" + label + ",le=\"" +
             (b < kBucketCount ? Number(kBuckets[b]) : std::string("+Inf")) + "\"} " + std::to_string(cumulative) + "\n";
    }
    const uint64_t micros = sum([&](const Shard& s) -> const std::atomic<uint64_t>& { return s.latencyMicros[r]; });
    out += "poem_tiles_request_duration_seconds_sum{" + label + "} " + Number(static_cast<double>(micros) / 1e6) + "\n";
    // Reuses the running total instead of summing again, so the count equals the +Inf bucket even
    // while threads go on counting.
    out += "poem_tiles_request_duration_seconds_count{" + label + "} " + std::to_string(cumulative) + "\n";
  }

  scalar("poem_tiles_uploads_stored_total", "counter", "Uploads committed to the database.",
         sum([](const Shard& s) -> const std::atomic<uint64_t>& { return s.uploadsStored; }));
  scalar("poem_tiles_rate_limited_total", "counter", "Uploads refused by the per-address rate limit (429).",
         sum([](const Shard& s) -> const std::atomic<uint64_t>& { return s.rateLimited; }));
  scalar("poem_tiles_database_errors_total", "counter", "Database operations that failed.",
         sum([](const Shard& s) -> const std::atomic<uint64_t>& { return s.databaseErrors; }));
  scalar("poem_tiles_board_cache_hits_total", "counter", "Boards answered from memory.",
         sum([](const Shard& s) -> const std::atomic<uint64_t>& { return s.cacheHits; }));
  scalar("poem_tiles_board_cache_misses_total", "counter", "Boards read from the database.",
         sum([](const Shard& s) -> const std::atomic<uint64_t>& { return s.cacheMisses; }));
  // A gauge whose function was not set is left out altogether, rather than shown as 0.
  if (openConnections_) {
    head("poem_tiles_open_connections", "gauge", "Client connections open now.");
    out += "poem_tiles_open_connections " + std::to_string(openConnections_()) + "\n";
  }
  if (waitingConnections_) {
    head("poem_tiles_waiting_connections", "gauge",
         "Client connections open with no request under way (kept alive, or yet to send a byte).");
    out += "poem_tiles_waiting_connections " + std::to_string(waitingConnections_()) + "\n";
  }
  if (droppedLogLines_)
    scalar("poem_tiles_log_lines_dropped_total", "counter", "Request log lines dropped because the log could not keep up.",
           droppedLogLines_());
  return out;
}

// Both coroutines work through this object's plain pointer, so it must outlive them for as long as
// the io_context runs.
struct MetricsListener::Impl {
  asio::ip::tcp::acceptor acceptor;
  std::function<std::string()> render;

  asio::awaitable<void> Answer(asio::ip::tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(8192);
    boost::system::error_code ec;
    // Set once and not renewed, so the five seconds cover the read and the write together. A
    // client that sends nothing is dropped without a reply.
    stream.expires_after(std::chrono::seconds(5));
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    const auto& req = parser.get();
    const std::string_view target = req.target();
    const std::string_view path = target.substr(0, target.find('?'));
    http::response<http::string_body> res;
    res.version(req.version());
    res.keep_alive(false);
    // The path is judged before the method: a POST to another path gets 404, and a POST to
    // /metrics gets 405.
    if (path != "/metrics") {
      res.result(http::status::not_found);
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "not found";
    } else if (req.method() != http::verb::get && req.method() != http::verb::head) {
      res.result(http::status::method_not_allowed);
      res.set(http::field::allow, "GET, HEAD");
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "method not allowed";
    } else {
      res.result(http::status::ok);
      res.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      res.body() = render();
    }
    res.prepare_payload();
    if (req.method() == http::verb::head) res.body().clear();  // Content-Length stays the GET's
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    // Tells the client that the reply is complete. An error no longer matters here, as the socket
    // closes on return.
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  }

  asio::awaitable<void> Accept() {
    for (;;) {
      boost::system::error_code ec;
      asio::ip::tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      // Stop makes the pending accept finish with operation_aborted. The is_open test covers a
      // close that came after the accept had completed, or during the wait below.
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) {
        // Out of descriptors, most likely: wait a little rather than spin.
        asio::steady_timer wait(acceptor.get_executor(), std::chrono::milliseconds(100));
        co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      // Each connection gets its own coroutine, so a slow client does not hold up the next accept.
      asio::co_spawn(acceptor.get_executor(), Answer(std::move(socket)), asio::detached);
    }
  }
};

MetricsListener::MetricsListener(asio::io_context& ioc, const std::string& host, unsigned short port,
                                 std::function<std::string()> render)
    : impl_(std::make_unique<Impl>(Impl{asio::ip::tcp::acceptor(ioc), std::move(render)})) {
  // The host must be a numeric address, as make_address resolves no names. Each step here throws
  // on failure, and the accept loop is spawned last so that no coroutine is left pointing at a
  // destroyed Impl.
  const asio::ip::tcp::endpoint ep(asio::ip::make_address(host), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(ioc, impl_->Accept(), asio::detached);
}

MetricsListener::~MetricsListener() = default;

// Gives the port the system picked when the listener was made with port 0. It throws once the
// acceptor is closed.
unsigned short MetricsListener::Port() const { return impl_->acceptor.local_endpoint().port(); }

// An acceptor is not thread-safe: call this on the io_context's thread, or when it is not running.
// A second call does nothing.
void MetricsListener::Stop() {
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace pts
