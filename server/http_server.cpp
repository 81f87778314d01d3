#include "http_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <ctime>

#include "log.h"
#include "log_line.h"
#include "text/strings.h"

namespace pts {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Session {
  std::string address;                 // the peer's, counted against --max-per-address
  bool counted = false;                // whether it is in perAddress_
  // Set by the connection's own thread without a lock (they change twice a request); read
  // under sessionsMutex_ when a connection must be closed to make room.
  std::atomic<bool> idle{false};
  std::atomic<bool> begun{false};      // a first byte of a request has been read
  std::atomic<Clock::rep> idleSince{0};
  bool cancelled = false;              // under sessionsMutex_
  bool alive = true;                   // false once the stream is gone; touched on its executor only
  std::function<void()> cancel;        // posts a cancel to the connection's executor
};

namespace {
// Marks the session dead before its stream is destroyed, so a posted cancel finds it gone.
struct StreamGuard {
  HttpServer::Session& s;
  ~StreamGuard() { s.alive = false; }
};

bool SameText(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

// Every line of a header joined as one list ("a, b" from "a" and "b"), as RFC 9110 §5.3 reads them.
template <class Name>
std::string Joined(const http::request<http::string_body>& req, Name name) {
  std::string out;
  for (auto [it, end] = req.equal_range(name); it != end; ++it) {
    if (!out.empty()) out += ',';
    out += std::string_view(it->value());
  }
  return out;
}

// The last address of X-Forwarded-For, all lines read as one list: the one our own proxy
// appended. Anything before it was sent by the client and is not believed.
std::string ForwardedClient(std::string_view header, const std::string& fallback) {
  const std::vector<std::string_view> hops = pt::SplitView(header, ",");
  const std::string last(pt::Trim(hops.back()));
  boost::system::error_code ec;
  const auto addr = asio::ip::make_address(last, ec);
  return ec ? fallback : addr.to_string();
}

// The message framing of a request with Transfer-Encoding: 0 when it is "chunked" alone,
// otherwise the status that refuses it (RFC 9112 §6.3: the request cannot be delimited).
int FramingProblem(const http::request<http::string_body>& req) {
  const std::string te = Joined(req, http::field::transfer_encoding);
  if (req.find(http::field::transfer_encoding) == req.end()) return 0;
  std::vector<std::string_view> codings;
  for (std::string_view c : pt::SplitView(te, ","))
    if (!pt::Trim(c).empty()) codings.push_back(pt::Trim(c));
  if (codings.size() == 1 && SameText(codings[0], "chunked")) return req.version() < 11 ? 400 : 0;
  // A coding we cannot undo ahead of chunked is a request we do not implement; anything
  // else cannot be delimited at all.
  return !codings.empty() && SameText(codings.back(), "chunked") ? 501 : 400;
}

const char* EarlyText(int status) {
  switch (status) {
    case 413: return "request body over 4096 bytes";
    case 431: return "request headers too large";
    case 501: return "transfer coding not supported";
    default: return "bad request";
  }
}

}  // namespace

std::shared_ptr<asio::ssl::context> MakeTlsContext(const std::string& certFile, const std::string& keyFile) {
  auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                   asio::ssl::context::single_dh_use);
  SSL_CTX* ctx = tls->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  // TLS 1.2: forward-secret key exchange and authenticated encryption only (no static RSA,
  // no CBC); TLS 1.3's suites are all of that kind and stay as OpenSSL orders them.
  if (SSL_CTX_set_cipher_list(ctx,
                              "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                              "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                              "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
    throw std::runtime_error("the TLS cipher list is not supported by this OpenSSL");
  tls->use_certificate_chain_file(certFile);
  tls->use_private_key_file(keyFile, asio::ssl::context::pem);
  return tls;
}

HttpServer::HttpServer(asio::io_context& ioc, std::vector<asio::io_context*> workers, const Config& config, Service& service)
    : ioc_(ioc), workers_(std::move(workers)), config_(config), service_(service),
      journal_(StdoutIsJournal(std::getenv("JOURNAL_STREAM"))) {
  if (!config_.certFile.empty()) tls_ = MakeTlsContext(config_.certFile, config_.keyFile);
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

HttpServer::~HttpServer() {
  if (spareFd_ >= 0) ::close(spareFd_);
}

bool HttpServer::ReloadTls(std::string* error) {
  if (config_.certFile.empty()) return true;
  try {
    std::shared_ptr<asio::ssl::context> fresh = MakeTlsContext(config_.certFile, config_.keyFile);
    std::lock_guard lock(tlsMutex_);
    tls_ = std::move(fresh);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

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
  for (auto& a : acceptors_) backoffs_.push_back(std::make_unique<asio::steady_timer>(a->get_executor()));
  for (size_t i = 0; i < acceptors_.size(); ++i) Accept(i);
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
    if (s->idle && s->cancel) s->cancel();
}

void HttpServer::CancelAll() {
  std::lock_guard lock(sessionsMutex_);
  for (const auto& s : sessions_)
    if (s->cancel) s->cancel();
}

void HttpServer::CloseAcceptors() {
  backoffs_.clear();
  acceptors_.clear();
}

void HttpServer::Log(const std::string& client, std::string_view method, std::string_view target, int status,
                     long long micros) {
  service_.metrics().Request(method == "-" ? std::string_view() : PathOf(target), status, micros);
  if (config_.quiet) return;
  LogOut(FormatLogLine({client, method, target, status, micros}, config_.jsonLog, !journal_));
}

int HttpServer::WaitingConnections() {
  std::lock_guard lock(sessionsMutex_);
  int n = 0;
  for (const auto& s : sessions_) n += s->idle.load(std::memory_order_relaxed) || !s->begun.load(std::memory_order_relaxed);
  return n;
}

bool HttpServer::CloseOldestIdleLocked() {
  Session* oldest = nullptr;
  for (const auto& s : sessions_)
    if (s->idle && !s->cancelled && s->cancel && (!oldest || s->idleSince.load() < oldest->idleSince.load())) oldest = s.get();
  if (!oldest) return false;
  oldest->cancelled = true;
  oldest->cancel();
  return true;
}

void HttpServer::ShedLoad(tcp::acceptor& acceptor) {
  {
    std::lock_guard lock(sessionsMutex_);
    if (CloseOldestIdleLocked()) return;
  }
  // Nothing to free: the next waiting client is told at once (closed) rather than left in
  // the backlog, through the descriptor kept spare for this.
  std::lock_guard lock(spareMutex_);
  if (spareFd_ < 0) return;
  ::close(spareFd_);
  const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Plain completion handlers rather than a coroutine: this loop must keep going however the
// accepts fail.
void HttpServer::Accept(size_t i) {
  acceptors_[i]->async_accept([this, i](boost::system::error_code ec, tcp::socket socket) {
    tcp::acceptor& acceptor = *acceptors_[i];
    if (ec) {
      if (stopping_ || ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (ec == asio::error::connection_aborted) return Accept(i);  // the client gave up while waiting
      // Out of descriptors or memory: accept would fail again at once. Free what can be
      // freed and wait before trying again.
      ShedLoad(acceptor);
      asio::steady_timer& backoff = *backoffs_[i];
      backoff.expires_after(std::chrono::milliseconds(100));
      backoff.async_wait([this, i](const boost::system::error_code& e) {
        if (!e && !stopping_) Accept(i);
      });
      return;
    }
    Admit(std::move(socket));
    Accept(i);
  });
}

void HttpServer::Admit(tcp::socket socket) {
  boost::system::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  auto session = std::make_shared<Session>();
  session->address = ec ? std::string("-") : remote.address().to_string();
  {
    std::lock_guard lock(sessionsMutex_);
    // Behind our own proxy every connection comes from it: the proxy is never limited.
    if (config_.maxPerAddress > 0 && !config_.trustProxy) {
      int& n = perAddress_[session->address];
      if (n >= config_.maxPerAddress) {
        socket.close(ec);
        return;
      }
      ++n;
      session->counted = true;
    }
    if (open_.load() >= config_.maxConnections && !CloseOldestIdleLocked()) {
      if (session->counted && --perAddress_[session->address] == 0) perAddress_.erase(session->address);
      socket.close(ec);
      return;
    }
    sessions_.insert(session);
    ++open_;
  }
  const auto ex = socket.get_executor();
  asio::co_spawn(ex, Connection(std::move(socket), session), [this](std::exception_ptr) { --open_; });
}

asio::awaitable<void> HttpServer::Connection(tcp::socket socket, std::shared_ptr<Session> session) {
  boost::system::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  struct Unregister {
    HttpServer* self;
    std::shared_ptr<Session> s;
    ~Unregister() {
      std::lock_guard lock(self->sessionsMutex_);
      self->sessions_.erase(s);
      if (s->counted) {
        auto it = self->perAddress_.find(s->address);
        if (it != self->perAddress_.end() && --it->second <= 0) self->perAddress_.erase(it);
      }
      s->idle = false;
    }
  } unregister{this, session};
  const std::string& peer = session->address;
  try {
    std::shared_ptr<asio::ssl::context> tls;
    {
      std::lock_guard lock(tlsMutex_);
      tls = tls_;
    }
    if (tls) {
      beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
      StreamGuard guard{*session};
      {
        std::lock_guard lock(sessionsMutex_);
        session->cancel = [&stream, weak = std::weak_ptr<Session>(session), ex = stream.get_executor()] {
          asio::post(ex, [&stream, weak] {
            if (auto s = weak.lock(); s && s->alive) beast::get_lowest_layer(stream).cancel();
          });
        };
      }
      beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(config_.headerTimeoutMs));
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      co_await Serve(stream, peer, *session);
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
      co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    } else {
      beast::tcp_stream stream(std::move(socket));
      StreamGuard guard{*session};
      {
        std::lock_guard lock(sessionsMutex_);
        session->cancel = [&stream, weak = std::weak_ptr<Session>(session), ex = stream.get_executor()] {
          asio::post(ex, [&stream, weak] {
            if (auto s = weak.lock(); s && s->alive) stream.cancel();
          });
        };
      }
      co_await Serve(stream, peer, *session);
      stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    }
  } catch (const std::exception&) {
    // A connection's failure ends that connection only.
  }
  std::lock_guard lock(sessionsMutex_);
  session->cancel = nullptr;  // the stream it names is gone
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
    if (config_.trustProxy && !early && req.find("X-Forwarded-For") != req.end())
      client = ForwardedClient(Joined(req, std::string_view("X-Forwarded-For")), peer);
    const bool known = parser.is_header_done();
    const std::string method(known ? std::string_view(req.method_string()) : std::string_view("-"));
    const std::string target(known ? std::string_view(req.target()) : std::string_view("-"));
    Reply reply = co_await Respond(parser, early, client);
    const int status = reply.status;
    const bool keepAlive = !early && req.keep_alive() && !stopping_;
    const bool written = co_await WriteReply(stream, std::move(reply), req.version() ? req.version() : 11, keepAlive,
                                             known && req.method() == http::verb::head);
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
    session.idleSince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    session.idle.store(true);  // before stopping_ is read: Stop() sets that, then closes the idle ones
    if (stopping_) co_return -1;
    tcpStream.expires_after(std::chrono::milliseconds(config_.idleTimeoutMs));
    const size_t n = co_await stream.async_read_some(buffer.prepare(2048), asio::redirect_error(asio::use_awaitable, ec));
    session.idle.store(false, std::memory_order_relaxed);
    if (ec) co_return -1;
    buffer.commit(n);
    session.begun.store(true, std::memory_order_relaxed);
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
  const auto& req = parser.get();
  if (const int framing = FramingProblem(req)) co_return framing;
  if (req.version() >= 11 && req.find(http::field::host) == req.end()) co_return 400;
  if (parser.content_length() && *parser.content_length() > kMaxBody) co_return 413;
  if (SameText(req[http::field::expect], "100-continue") && !parser.is_done()) {
    // The client waits for this before it sends the body.
    http::response<http::empty_body> go{http::status::continue_, req.version()};
    tcpStream.expires_after(std::chrono::milliseconds(config_.bodyTimeoutMs));
    co_await http::async_write(stream, go, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return -1;
  }
  tcpStream.expires_after(std::chrono::milliseconds(config_.bodyTimeoutMs));
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == http::error::body_limit) co_return 413;
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) co_return -1;
  if (ec) co_return 400;
  co_return 0;
}

asio::awaitable<Reply> HttpServer::Respond(const Parser& parser, int early, const std::string& client) {
  if (early) co_return Reply{early, EarlyText(early)};
  const auto& req = parser.get();
  Request request{req.method_string(), req.target(), req.body(), client, {}};
  request.headers.reserve(16);
  for (const auto& field : req) request.headers.emplace_back(field.name_string(), field.value());
  if (fallback_ && !Service::Serves(PathOf(request.target))) co_return fallback_(request);
  Reply reply = co_await service_.Handle(request);
  co_return reply;
}

template <class Stream>
asio::awaitable<bool> HttpServer::WriteReply(Stream& stream, Reply reply, unsigned version, bool keepAlive, bool head) {
  auto& tcpStream = beast::get_lowest_layer(stream);
  const auto status = static_cast<http::status>(reply.status);
  // 1xx, 204 and 304 carry no body and no length (RFC 9110 §8.6).
  const bool bodyless = reply.status < 200 || reply.status == 204 || reply.status == 304;
  auto fill = [&](auto& res) {
    bool hasType = false;
    for (auto& [k, v] : reply.headers) {
      hasType |= beast::iequals(k, "Content-Type");
      res.set(k, v);
    }
    if (!hasType && !bodyless) res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.keep_alive(keepAlive);
  };
  boost::system::error_code ec;
  // Each piece the client takes restarts the clock: a slow reader gets the whole reply, one
  // that stops reading is cut after body-timeout-ms.
  auto writeAll = [&](auto& serializer) -> asio::awaitable<bool> {
    while (!serializer.is_done()) {
      tcpStream.expires_after(std::chrono::milliseconds(config_.bodyTimeoutMs));
      co_await http::async_write_some(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return false;
    }
    co_return true;
  };
  if (!reply.file.empty() && !head && !bodyless) {
    http::response<http::file_body> res{status, version};
    fill(res);
    res.body().open(reply.file.c_str(), beast::file_mode::scan, ec);
    if (ec) co_return false;
    res.prepare_payload();
    http::response_serializer<http::file_body> sr{res};
    const bool ok = co_await writeAll(sr);
    co_return ok;
  }
  if (head || bodyless) {
    http::response<http::empty_body> res{status, version};
    fill(res);
    if (!bodyless) res.content_length(reply.file.empty() ? reply.body.size() : reply.fileSize);
    http::response_serializer<http::empty_body> sr{res};
    const bool ok = co_await writeAll(sr);
    co_return ok;
  }
  http::response<http::string_body> res{status, version};
  fill(res);
  res.body() = std::move(reply.body);
  res.prepare_payload();
  http::response_serializer<http::string_body> sr{res};
  const bool ok = co_await writeAll(sr);
  co_return ok;
}

}  // namespace pts
