/*
 * Records each request, then answers it from the first script that matches its URL and has
 * replies: inside Begin, or in a later Poll. Answer and Fail complete a request by hand. Both ways
 * act on the same shared call, so its state shows through sent.
 */
#include "platform/headless/fake_http.h"

#include <stdexcept>

namespace pt {

namespace {
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void Complete(HttpCall& call, const FakeHttp::Reply& r) {
  // A status other than 0 wins over an error text.
  if (r.status != 0)
    call.Refuse(r.status, r.text);
  else if (r.error.empty())
    call.Finish(r.text);
  else
    call.Fail(r.error);
}
}  // namespace

void FakeHttp::Begin(std::shared_ptr<HttpCall> call) {
  sent.push_back(Sent{call->method, call->url, call->form, call->body, call});
  for (auto& [path, replies] : script_) {
    if (!EndsWith(call->url, path) || replies.empty()) continue;
    Reply r = replies.front();
    if (replies.size() > 1) replies.pop_front();
    // Due times are absolute: with polls at 4, a reply set for 2 polls is given when the counter
    // reaches 6.
    if (r.polls <= 0)
      Complete(*call, r);
    else
      due_.push_back(Due{call, r, polls + r.polls});
    return;
  }
}

void FakeHttp::Poll() {
  ++polls;
  for (auto it = due_.begin(); it != due_.end();) {
    // A call already answered by hand is dropped here, so it is not completed twice.
    if (it->call->abandoned || it->call->done) {
      it = due_.erase(it);
    } else if (polls >= it->at) {
      Complete(*it->call, it->reply);
      it = due_.erase(it);
    } else {
      ++it;
    }
  }
}

void FakeHttp::Answer(size_t i, std::string text) {
  if (i >= sent.size()) throw std::logic_error("no request " + std::to_string(i));
  if (!sent[i].call->done) sent[i].call->Finish(std::move(text));
}

void FakeHttp::Fail(size_t i, std::string error) {
  if (i >= sent.size()) throw std::logic_error("no request " + std::to_string(i));
  if (!sent[i].call->done) sent[i].call->Fail(std::move(error));
}

size_t FakeHttp::running() const {
  size_t n = 0;
  for (auto& s : sent)
    if (!s.call->done && !s.call->abandoned) ++n;
  return n;
}

}  // namespace pt
