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
#include <unordered_map>

#include "config.h"
#include "service.h"

namespace pts {

inline constexpr size_t kMaxBody = 4096;

// Answers the requests for paths that are not the API's (the browser build's files).
using Fallback = std::function<Reply(const Request&)>;

// The TLS settings: TLS 1.2 with ECDHE key exchange and AEAD ciphers only, and TLS 1.3, in
// the server's order. Throws when the certificate or key cannot be read.
std::shared_ptr<asio::ssl::context> MakeTlsContext(const std::string& certFile, const std::string& keyFile);

class HttpServer {
 public:
  // ioc is the main thread's; each worker context accepts and serves its own connections on one thread.
  HttpServer(asio::io_context& ioc, std::vector<asio::io_context*> workers, const Config& config, Service& service);
  ~HttpServer();
  // Binds and listens; throws on failure.
  void Start();
  unsigned short Port() const;
  int OpenConnections() const { return open_.load(); }
  // Open connections with no request under way: kept alive between requests, or yet to
  // send their first byte.
  int WaitingConnections();
  // No new connections; idle ones are closed, busy ones after their reply.
  void Stop();
  // Cuts every connection still open (the give-up time of a stop).
  void CancelAll();
  // Closes the listening sockets; called after the network threads have ended, before their
  // contexts go.
  void CloseAcceptors();
  // Reads the certificate and key again for new connections; false (and the old ones kept)
  // when they cannot be read.
  bool ReloadTls(std::string* error);
  // Without one, paths that are not the API's get 404.
  void SetFallback(Fallback f) { fallback_ = std::move(f); }
  struct Session;

 private:
  // Accepts on acceptors_[i] until it closes; Admit applies the limits to each connection.
  void Accept(size_t i);
  void Admit(asio::ip::tcp::socket socket);
  // Out of descriptors: frees one by closing the connection idle the longest, or else takes
  // the waiting connection with a spare descriptor and closes it at once.
  void ShedLoad(asio::ip::tcp::acceptor& acceptor);
  // Cancels the connection idle the longest; false when none is idle. sessionsMutex_ held.
  bool CloseOldestIdleLocked();
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
  // Each request on a connection is read, answered and written in turn.
  template <class Stream>
  asio::awaitable<void> Serve(Stream& stream, const std::string& peer, Session& session);
  // Reads the next request into parser: 0 when it is whole, a status to answer without
  // reading further (then close), or -1 when the connection is done.
  template <class Stream>
  asio::awaitable<int> ReadRequest(Stream& stream, boost::beast::flat_buffer& buffer, Parser& parser, Session& session);
  asio::awaitable<Reply> Respond(const Parser& parser, int early, const std::string& client);
  // Writes the reply, giving the client body-timeout-ms for each piece it takes.
  template <class Stream>
  asio::awaitable<bool> WriteReply(Stream& stream, Reply reply, unsigned version, bool keepAlive, bool head);
  asio::awaitable<void> Connection(asio::ip::tcp::socket socket, std::shared_ptr<Session> session);
  void Log(const std::string& client, std::string_view method, std::string_view target, int status, long long micros);

  asio::io_context& ioc_;
  std::vector<asio::io_context*> workers_;
  const Config& config_;
  Service& service_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::vector<std::unique_ptr<asio::steady_timer>> backoffs_;  // one a listening socket
  std::mutex tlsMutex_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::atomic<int> open_{0};
  std::atomic<bool> stopping_{false};
  std::mutex sessionsMutex_;
  std::set<std::shared_ptr<Session>> sessions_;
  std::unordered_map<std::string, int> perAddress_;
  std::mutex spareMutex_;
  int spareFd_ = -1;
  Fallback fallback_;
  const bool journal_;  // stdout is the journal's: it stamps each line itself
};

}  // namespace pts
