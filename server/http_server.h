#pragma once
// HTTP/1.1 (or HTTPS) front of the service: limits, timeouts, the request log, shutdown.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "config.h"
#include "service.h"

namespace pts {

inline constexpr size_t kMaxBody = 4096;

// Answers requests the service does not know (the browser build's files); nullopt: not mine.
using ExtraHandler = std::function<std::optional<Reply>(const Request&, std::string_view acceptEncoding,
                                                         std::string_view ifNoneMatch,
                                                         std::vector<std::pair<std::string, std::string>>& headers)>;

class HttpServer {
 public:
  // ioc is the main thread's; each worker context accepts and serves its own connections on one thread.
  HttpServer(asio::io_context& ioc, std::vector<asio::io_context*> workers, const Config& config, Service& service);
  ~HttpServer();
  // Binds and listens; throws on failure.
  void Start();
  unsigned short Port() const;
  int OpenConnections() const { return open_.load(); }
  // No new connections; idle ones are closed, busy ones after their reply.
  void Stop();
  void SetExtraHandler(ExtraHandler h) { extra_ = std::move(h); }
  struct Session;

 private:
  asio::awaitable<void> AcceptLoop(asio::ip::tcp::acceptor& acceptor);
  template <class Stream>
  asio::awaitable<void> Serve(Stream& stream, const std::string& peer, Session& session);
  asio::awaitable<void> Connection(asio::ip::tcp::socket socket);
  void Log(const std::string& client, std::string_view method, std::string_view target, int status, long long micros);

  asio::io_context& ioc_;
  std::vector<asio::io_context*> workers_;
  const Config& config_;
  Service& service_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::unique_ptr<asio::ssl::context> tls_;
  std::atomic<int> open_{0};
  std::atomic<bool> stopping_{false};
  std::mutex sessionsMutex_;
  std::set<std::shared_ptr<Session>> sessions_;
  ExtraHandler extra_;
};

}  // namespace pts
