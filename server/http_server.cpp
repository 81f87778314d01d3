#include "http_server.h"

#include <unistd.h>

#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <ctime>

#include "log_line.h"
#include "text/strings.h"

namespace pts {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Session {
  std::atomic<bool> idle{false};
  bool alive = true;             // false once the stream is gone; touched on its executor only
  std::function<void()> cancel;  // posts a cancel to the connection's executor
};

namespace {
// Marks the session dead before its stream is destroyed, so a posted cancel finds it gone.
struct StreamGuard {
  HttpServer::Session& s;
  ~StreamGuard() { s.alive = false; }
};
}  // namespace

namespace {

// The last address of X-Forwarded-For, every line of it read as one list (RFC 9110 §5.3):
// the one our own proxy appended. Anything before it was sent by the client.
std::string ForwardedClient(const http::request<http::string_body>& req, const std::string& fallback) {
  std::string_view last;
  for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
    const std::vector<std::string_view> hops = pt::SplitView(it->value(), ",");
    last = hops.back();
  }
  boost::system::error_code ec;
  const auto addr = asio::ip::make_address(std::string(pt::Trim(last)), ec);
  return ec ? fallback : addr.to_string();
}

}  // namespace

HttpServer::HttpServer(asio::io_context& ioc, std::vector<asio::io_context*> workers, const Config& config, Service& service)
    : ioc_(ioc), workers_(std::move(workers)), config_(config), service_(service),
      journal_(StdoutIsJournal(std::getenv("JOURNAL_STREAM"))) {
  if (!config_.certFile.empty()) {
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls_->use_certificate_chain_file(config_.certFile);
    tls_->use_private_key_file(config_.keyFile, asio::ssl::context::pem);
  }
}

HttpServer::~HttpServer() = default;

void HttpServer::Start() {
  tcp::endpoint ep(asio::ip::make_address(config_.listenHost), config_.listenPort);
  {
    // SO_REUSEPORT would let a second server share a port in use: find out first.
    tcp::acceptor probe(ioc_);
    probe.open(ep.protocol());
    probe.set_option(asio::socket_base::reuse_address(true));
    probe.bind(ep);
    probe.listen();
    ep.port(probe.local_endpoint().port());
  }
  // One listening socket per network thread: the kernel spreads connections over them and
  // each thread accepts only its own.
  using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
  for (asio::io_context* worker : workers_) {
    auto a = std::make_unique<tcp::acceptor>(*worker);
    a->open(ep.protocol());
    a->set_option(asio::socket_base::reuse_address(true));
    a->set_option(ReusePort(true));
    a->bind(ep);
    a->listen(asio::socket_base::max_listen_connections);
    acceptors_.push_back(std::move(a));
  }
  for (auto& a : acceptors_) asio::co_spawn(a->get_executor(), AcceptLoop(*a), asio::detached);
}

unsigned short HttpServer::Port() const { return acceptors_.front()->local_endpoint().port(); }

void HttpServer::Stop() {
  stopping_ = true;
  for (auto& a : acceptors_) {
    asio::post(a->get_executor(), [acceptor = a.get()] {
      boost::system::error_code ec;
      acceptor->close(ec);
    });
  }
  std::lock_guard lock(sessionsMutex_);
  for (const auto& s : sessions_)
    if (s->idle) s->cancel();
}

void HttpServer::Log(const std::string& client, std::string_view method, std::string_view target, int status,
                     long long micros) {
  service_.metrics().Request(method == "-" ? std::string_view() : PathOf(target), status, micros);
  if (config_.quiet) return;
  const std::string line = FormatLogLine({client, method, target, status, micros}, config_.jsonLog, !journal_);
  // One write per line keeps lines whole between threads.
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

asio::awaitable<void> HttpServer::AcceptLoop(tcp::acceptor& acceptor) {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (stopping_ || ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      continue;  // e.g. out of file descriptors: keep serving the open connections
    }
    if (open_.load() >= config_.maxConnections) {
      socket.close(ec);
      continue;
    }
    ++open_;
    const auto ex = socket.get_executor();
    asio::co_spawn(ex, Connection(std::move(socket)), [this](std::exception_ptr) { --open_; });
  }
}

asio::awaitable<void> HttpServer::Connection(tcp::socket socket) {
  boost::system::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  const auto remote = socket.remote_endpoint(ec);
  const std::string peer = ec ? std::string("-") : remote.address().to_string();
  auto session = std::make_shared<Session>();
  {
    std::lock_guard lock(sessionsMutex_);
    sessions_.insert(session);
  }
  struct Unregister {
    HttpServer* self;
    std::shared_ptr<Session> s;
    ~Unregister() {
      std::lock_guard lock(self->sessionsMutex_);
      self->sessions_.erase(s);
    }
  } unregister{this, session};
  try {
    if (tls_) {
      beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls_);
      StreamGuard guard{*session};
      session->cancel = [&stream, weak = std::weak_ptr<Session>(session), ex = stream.get_executor()] {
        asio::post(ex, [&stream, weak] {
          if (auto s = weak.lock(); s && s->alive) beast::get_lowest_layer(stream).cancel();
        });
      };
      beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(config_.headerTimeoutMs));
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      co_await Serve(stream, peer, *session);
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
      co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    } else {
      beast::tcp_stream stream(std::move(socket));
      StreamGuard guard{*session};
      session->cancel = [&stream, weak = std::weak_ptr<Session>(session), ex = stream.get_executor()] {
        asio::post(ex, [&stream, weak] {
          if (auto s = weak.lock(); s && s->alive) stream.cancel();
        });
      };
      co_await Serve(stream, peer, *session);
      stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    }
  } catch (const std::exception&) {
    // A connection's failure ends that connection only.
  }
  std::lock_guard lock(sessionsMutex_);
  session->idle = false;
}

template <class Stream>
asio::awaitable<void> HttpServer::Serve(Stream& stream, const std::string& peer, Session& session) {
  beast::flat_buffer buffer;
  for (;;) {
    Parser parser;
    const int early = co_await ReadRequest(stream, buffer, parser, session);
    if (early < 0) co_return;
    const auto start = Clock::now();
    const auto& req = parser.get();
    std::string client = peer;
    if (config_.trustProxy && !early && req.find("X-Forwarded-For") != req.end()) client = ForwardedClient(req, peer);
    const bool known = parser.is_header_done();
    const std::string method(known ? std::string_view(req.method_string()) : std::string_view("-"));
    const std::string target(known ? std::string_view(req.target()) : std::string_view("-"));
    Reply reply = co_await Respond(parser, early, client);
    const int status = reply.status;
    const bool keepAlive = !early && req.keep_alive() && !stopping_;
    const bool written = co_await WriteReply(stream, std::move(reply), req.version() ? req.version() : 11, keepAlive);
    Log(client, method, target, status, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    if (!written || !keepAlive) co_return;
  }
}

template <class Stream>
asio::awaitable<int> HttpServer::ReadRequest(Stream& stream, beast::flat_buffer& buffer, Parser& parser, Session& session) {
  auto& tcpStream = beast::get_lowest_layer(stream);
  boost::system::error_code ec;
  if (buffer.size() == 0) {
    // Waiting for the next request on a kept-alive connection.
    {
      std::lock_guard lock(sessionsMutex_);
      session.idle = true;
    }
    if (stopping_) co_return -1;
    tcpStream.expires_after(std::chrono::milliseconds(config_.idleTimeoutMs));
    const size_t n = co_await stream.async_read_some(buffer.prepare(2048), asio::redirect_error(asio::use_awaitable, ec));
    session.idle = false;
    if (ec) co_return -1;
    buffer.commit(n);
  }
  parser.header_limit(8192);
  parser.body_limit(kMaxBody);
  tcpStream.expires_after(std::chrono::milliseconds(config_.headerTimeoutMs));
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == http::error::header_limit) co_return 431;
  if (ec == http::error::body_limit) co_return 413;  // a Content-Length over the limit
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) co_return -1;
  if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) co_return -1;
  if (ec) co_return 400;
  if (parser.content_length() && *parser.content_length() > kMaxBody) co_return 413;
  tcpStream.expires_after(std::chrono::milliseconds(config_.bodyTimeoutMs));
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == http::error::body_limit) co_return 413;
  if (ec == beast::error::timeout) co_return -1;
  if (ec) co_return 400;
  co_return 0;
}

asio::awaitable<Reply> HttpServer::Respond(const Parser& parser, int early, const std::string& client) {
  if (early) {
    co_return Reply{early,
                    early == 413 ? "request body over 4096 bytes" : early == 431 ? "request headers too large" : "bad request",
                    {}};
  }
  const auto& req = parser.get();
  Request request{req.method_string(), req.target(), req.body(), client, {}};
  request.headers.reserve(16);
  for (const auto& field : req) request.headers.emplace_back(field.name_string(), field.value());
  if (fallback_ && !Service::Serves(PathOf(request.target))) co_return fallback_(request);
  Reply reply = co_await service_.Handle(request);
  co_return reply;
}

template <class Stream>
asio::awaitable<bool> HttpServer::WriteReply(Stream& stream, Reply reply, unsigned version, bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
  bool hasType = false;
  for (auto& [k, v] : reply.headers) {
    hasType |= beast::iequals(k, "Content-Type");
    res.set(k, v);
  }
  if (!hasType) res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(keepAlive);
  res.body() = std::move(reply.body);
  res.prepare_payload();
  beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(config_.bodyTimeoutMs));
  boost::system::error_code ec;
  co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

}  // namespace pts
