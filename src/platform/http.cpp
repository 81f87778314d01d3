/*
 * Builds requests and reads their results. Get and Post fill an HttpCall, hand it to the back
 * end's Begin and wrap the same pointer in an HttpRequest, so what the back end writes shows
 * through the handle. Until done is set, the handle gives empty text and error. A Post body is the
 * form's escaped names and values.
 */
#include "platform/http.h"

namespace pt {

std::string FormEscape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that a byte from 0x80 up still gives table indexes 0 to 15: 0xE9 becomes "%E9".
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
    // Empty only before the first field, since even a nameless, valueless field leaves "=".
    if (!out.empty()) out += '&';
    out += FormEscape(name);
    out += '=';
    out += FormEscape(value);
  }
  return out;
}

std::string HttpCall::StatusError(int httpStatus, std::string_view reply) {
  std::string out = "HTTP status " + std::to_string(httpStatus);
  // The reason as one line of plain text, cut at a character boundary.
  std::string reason;
  for (char c : reply.substr(0, kMaxReasonBytes)) reason += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  if (reply.size() > kMaxReasonBytes) {
    // Drop a character whose bytes the cut split: find its first byte and its length.
    size_t lead = reason.size();
    while (lead > 0 && (static_cast<unsigned char>(reason[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const unsigned char b = static_cast<unsigned char>(reason[lead - 1]);
      // A cut after E2 82 finds lead byte E2, which needs 3 bytes but has 2, so both are dropped.
      const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (reason.size() - (lead - 1) < need) reason.resize(lead - 1);
    }
    reason += "...";
  }
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  size_t first = 0;
  while (first < reason.size() && reason[first] == ' ') ++first;
  if (first < reason.size()) out += ": " + reason.substr(first);
  return out;
}

namespace {
// Static storage, because error() and text() return references.
const std::string kNoRequest = "no request";
const std::string kEmpty;
}  // namespace

const std::string& HttpRequest::error() const {
  if (!call_) return kNoRequest;
  return call_->done ? call_->error : kEmpty;
}

const std::string& HttpRequest::text() const { return call_ && call_->done ? call_->text : kEmpty; }

void HttpRequest::Cancel() {
  // Must precede the reset: the back end may still hold the call and learns of the cancel only
  // through this flag.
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
  // Begin may complete the call at once, so every request field is set before it.
  Begin(call);
  return HttpRequest(std::move(call));
}

void Completion::await_suspend(Task::Handle h) const {
  // Points at the caller's request, which must stay in place until the task resumes.
  const HttpRequest* r = &request;
  WaitUntil{[r] { return r->done(); }}.await_suspend(h);
}

}  // namespace pt
