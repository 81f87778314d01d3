#pragma once
// A request as the handlers see it, whatever connection it came on, and their reply.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pts {

using HeaderField = std::pair<std::string_view, std::string_view>;

struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view body;
  std::string client;           // address used for rate limits and the log
  std::vector<HeaderField> headers;  // as received; views into the connection's buffer

  // The value of the first header of that name (compared without regard to case), or "".
  std::string_view Header(std::string_view name) const;
};

struct Reply {
  Reply() = default;
  Reply(int s, std::string text) : status(s), body(std::move(text)) {}
  int status = 200;
  std::string body;
  // Sent as they are; a reply without Content-Type is sent as text/plain; charset=utf-8.
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this file's (fileSize bytes), streamed in pieces instead of body.
  std::string file;
  uint64_t fileSize = 0;
};

// The path of a target, without its query.
std::string_view PathOf(std::string_view target);

}  // namespace pts
