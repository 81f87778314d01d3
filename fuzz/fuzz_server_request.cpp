// Whole HTTP requests through the parser and the service's handler, on a real SQLite
// database: every request gets a status the handler is allowed to give.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

#include "service.h"

namespace {

pts::Service& TheService() {
  static pts::Service* service = [] {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    const std::string dir = base + "/pt-fuzz-server-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    static std::string removeAtExit = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    pts::Config c;
    c.rateLimit = 0;
    c.dbThreads = 1;
    return new pts::Service(c, pts::OpenSqliteStore(dir), pts::Titles{"靜夜思", "春曉", "A"});
  }();
  return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace http = boost::beast::http;
  http::request_parser<http::string_body> parser;
  parser.header_limit(8192);
  parser.body_limit(4096);
  boost::beast::error_code ec;
  parser.eager(true);
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_done()) return 0;
  const auto& req = parser.get();
  const pts::Request request{req.method_string(), req.target(), req.body(), "192.0.2.1", {}};
  boost::asio::io_context ioc;
  int status = 0;
  boost::asio::co_spawn(ioc, TheService().Handle(request), [&](std::exception_ptr e, pts::Reply r) {
    if (e) std::abort();  // the handler answers every request; it never throws
    status = r.status;
  });
  ioc.run();
  switch (status) {
    case 200: case 400: case 404: case 405: case 503: return 0;
    default: std::abort();
  }
}
