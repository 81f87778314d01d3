/*
 * Carries HTTP calls over the browser's fetch by polling. Begin starts a fetch and files the call
 * under the id it gets back; Poll asks after each id and, once the fetch has ended, settles the
 * call with Refuse, Fail or Finish and drops it from the map. Abandoned calls, and those left when
 * the client is destroyed, are aborted without being settled.
 */
#include "platform/web/fetch_http.h"

#include <cstdlib>

#include "platform/services.h"
#include "platform/web/browser_calls.h"

namespace pt::web {

namespace {

std::string Take(int id) {
  char* p = pt_fetch_take(id);
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

}  // namespace

FetchHttp::FetchHttp(FetchConfig config, Logger* log) : config_(config), log_(log) {}

FetchHttp::~FetchHttp() {
  for (auto& [id, call] : calls_) pt_fetch_abort(id);
}

void FetchHttp::Begin(std::shared_ptr<HttpCall> call) {
  const std::string url = PageRelative(call->url);
  const int id = pt_fetch_start(call->method == HttpMethod::Post ? 1 : 0, url.c_str(), call->body.c_str(),
                                config_.totalTimeoutMs);
  calls_[id] = std::move(call);
}

void FetchHttp::Poll() {
  for (auto it = calls_.begin(); it != calls_.end();) {
    const int id = it->first;
    HttpCall& call = *it->second;
    if (call.abandoned) {
      pt_fetch_abort(id);
      it = calls_.erase(it);
      continue;
    }
    const int state = pt_fetch_state(id);
    if (state == 0) {
      ++it;
      continue;
    }
    const int status = pt_fetch_status(id);
    std::string text = Take(id);
    if (state == 2 && status > 0) {
      call.Refuse(status, text);
      if (log_) log_->Log("http: " + call.url + ": " + call.error);
    } else if (state == 1 && text.size() > config_.maxReplyBytes) {
      call.Fail("reply larger than " + std::to_string(config_.maxReplyBytes) + " bytes");
    } else if (state == 1) {
      call.Finish(std::move(text));
    } else {
      // Logged before Fail, which is handed the text by move.
      if (log_) log_->Log("http: " + call.url + ": " + text);
      call.Fail(std::move(text));
    }
    it = calls_.erase(it);
  }
}

}  // namespace pt::web
