#pragma once
// HTTP/1.1 (or HTTPS) front of the service: limits, timeouts, the request log, shutdown.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "config.h"
#include "service.h"

namespace pts {

inline constexpr size_t kMaxBody = 4096;

// Answers the requests for paths that are not the API's (the browser build's files).
using Fallback = std::function<Reply(const Request&)>;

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
  // Without one, paths that are not the API's get 404.
  void SetFallback(Fallback f) { fallback_ = std::move(f); }
  struct Session;

 private:
  asio::awaitable<void> AcceptLoop(asio::ip::tcp::acceptor& acceptor);
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
  // Each request on a connection is read, answered and written in turn.
  template <class Stream>
  asio::awaitable<void> Serve(Stream& stream, const std::string& peer, Session& session);
  // Reads the next request into parser: 0 when it is whole, a status to answer without
  // reading further (then close), or -1 when the connection is done.
  template <class Stream>
  asio::awaitable<int> ReadRequest(Stream& stream, boost::beast::flat_buffer& buffer, Parser& parser, Session& session);
  asio::awaitable<Reply> Respond(const Parser& parser, int early, const std::string& client);
  template <class Stream>
  asio::awaitable<bool> WriteReply(Stream& stream, Reply reply, unsigned version, bool keepAlive);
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
  Fallback fallback_;
  const bool journal_;  // stdout is the journal's: it stamps each line itself
};

}  // namespace pts
