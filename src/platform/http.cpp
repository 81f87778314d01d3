#include "platform/http.h"

namespace pt {

std::string FormEscape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HttpForm::Encode() const {
  std::string out;
  for (const auto& [name, value] : fields_) {
    if (!out.empty()) out += '&';
    out += FormEscape(name);
    out += '=';
    out += FormEscape(value);
  }
  return out;
}

namespace {
const std::string kNoRequest = "no request";
const std::string kEmpty;
}  // namespace

const std::string& HttpRequest::error() const {
  if (!call_) return kNoRequest;
  return call_->done ? call_->error : kEmpty;
}

const std::string& HttpRequest::text() const { return call_ && call_->done ? call_->text : kEmpty; }

void HttpRequest::Cancel() {
  if (call_ && !call_->done) call_->abandoned = true;
  call_.reset();
}

HttpRequest HttpClient::Get(const std::string& url) {
  auto call = std::make_shared<HttpCall>();
  call->method = HttpMethod::Get;
  call->url = url;
  Begin(call);
  return HttpRequest(std::move(call));
}

HttpRequest HttpClient::Post(const std::string& url, const HttpForm& form) {
  auto call = std::make_shared<HttpCall>();
  call->method = HttpMethod::Post;
  call->url = url;
  call->form = form.fields();
  call->body = form.Encode();
  Begin(call);
  return HttpRequest(std::move(call));
}

void Completion::await_suspend(Task::Handle h) const {
  const HttpRequest* r = &request;
  WaitUntil{[r] { return r->done(); }}.await_suspend(h);
}

}  // namespace pt
