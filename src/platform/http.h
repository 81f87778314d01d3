#pragma once
// The HTTP client. A request is started by a frame task and owned by it through an
// HttpRequest handle; destroying the handle before the reply cancels the transfer. The
// engine polls the client once per frame (a frame hook), so completion is seen by tasks
// in the next frame; nothing runs on another thread.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/task.h"

namespace pt {

// A URL-encoded form; fields go out in the order they were added.
class HttpForm {
 public:
  HttpForm& AddField(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  // application/x-www-form-urlencoded, the texts taken as UTF-8 bytes.
  std::string Encode() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ (a space becomes "+").
std::string FormEscape(const std::string& text);

enum class HttpMethod { Get, Post };

// One transfer, shared by the handle and the back end that runs it.
struct HttpCall {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> form;  // Post only
  std::string body;                                       // the form, encoded

  // Written by the back end.
  bool done = false;
  std::string error;  // empty on success
  std::string text;   // the reply body
  int status = 0;     // the HTTP status of a reply that arrived; 0 when none did
  // Set when the handle goes away before the reply: the back end drops the transfer.
  bool abandoned = false;

  void Finish(std::string replyText) {
    text = std::move(replyText);
    done = true;
  }
  void Fail(std::string why) {
    error = why.empty() ? std::string("request failed") : std::move(why);
    text.clear();
    done = true;
  }
  // A reply whose status is not 2xx: the error keeps the status and the start of the body.
  void Refuse(int httpStatus, std::string_view reply) {
    Fail(StatusError(httpStatus, reply));
    status = httpStatus;
  }
  static std::string StatusError(int httpStatus, std::string_view reply);
  // At most this many bytes of a refusal's body go into its error text.
  static constexpr size_t kMaxReasonBytes = 300;
};

// The requesting task's handle. Moves, never copies; an empty handle is done with an error.
class HttpRequest {
 public:
  HttpRequest() = default;
  explicit HttpRequest(std::shared_ptr<HttpCall> call) : call_(std::move(call)) {}
  HttpRequest(HttpRequest&& o) noexcept = default;
  HttpRequest& operator=(HttpRequest&& o) noexcept {
    if (this != &o) {
      Cancel();
      call_ = std::move(o.call_);
    }
    return *this;
  }
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest() { Cancel(); }

  bool valid() const { return call_ != nullptr; }
  bool done() const { return !call_ || call_->done; }
  // The error text once done; empty when the reply arrived.
  const std::string& error() const;
  bool ok() const { return done() && error().empty(); }
  // The HTTP status once a reply arrived (also a refusal), 0 when none did.
  int status() const { return call_ && call_->done ? call_->status : 0; }
  const std::string& text() const;
  // Ends the transfer if it is still running; the handle becomes empty.
  void Cancel();

 private:
  std::shared_ptr<HttpCall> call_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  HttpRequest Get(const std::string& url);
  HttpRequest Post(const std::string& url, const HttpForm& form);
  // Advances the transfers and completes those that ended; called once per frame.
  virtual void Poll() = 0;

 protected:
  // Takes a new transfer. It may complete the call at once (a refused address).
  virtual void Begin(std::shared_ptr<HttpCall> call) = 0;
};

// co_await Completion(request);  goes on at once when done, else in the first frame
// in which it is.
struct Completion {
  const HttpRequest& request;
  bool await_ready() const noexcept { return request.done(); }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace pt
