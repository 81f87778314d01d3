#include "platform/web/fetch_http.h"

#include <emscripten.h>

#include <cstdlib>

#include "platform/services.h"

namespace pt::web {

namespace {

// The page's side: each transfer is an entry in Module.ptFetches, polled by id.
EM_JS(int, pt_fetch_start, (int post, const char* url, const char* body, int timeoutMs), {
  const calls = Module.ptFetches || (Module.ptFetches = {next : 1, map : new Map()});
  const id = calls.next++;
  const c = {state : 0, text : "", ctl : new AbortController(), timedOut : false};
  calls.map.set(id, c);
  const timer = setTimeout(function() { c.timedOut = true; c.ctl.abort(); }, timeoutMs);
  const init = {method : post ? "POST" : "GET", signal : c.ctl.signal, credentials : "same-origin", cache : "no-store"};
  if (post) {
    init.body = UTF8ToString(body);
    init.headers = {"Content-Type" : "application/x-www-form-urlencoded"};
  }
  fetch(UTF8ToString(url), init)
      .then(function(r) {
        return r.text().then(function(t) {
          if (r.ok) {
            c.state = 1;
            c.text = t;
          } else {
            c.state = 2;
            c.text = "HTTP status " + r.status;
          }
        });
      })
      .catch(function(e) {
        c.state = 2;
        c.text = c.timedOut ? "no reply in time" : "cannot reach the service";
      })
      .finally(function() { clearTimeout(timer); });
  return id;
});

// 0 while running, 1 with a reply, 2 failed.
EM_JS(int, pt_fetch_state, (int id), {
  const c = Module.ptFetches && Module.ptFetches.map.get(id);
  return c ? c.state : 2;
});

// The reply (or the failure) as a malloc'd UTF-8 string; the entry is gone after.
EM_JS(char*, pt_fetch_take, (int id), {
  const c = Module.ptFetches.map.get(id);
  Module.ptFetches.map.delete(id);
  const t = c ? c.text : "no such transfer";
  const n = lengthBytesUTF8(t) + 1;
  const p = _malloc(n);
  stringToUTF8(t, p, n);
  return p;
});

EM_JS(void, pt_fetch_abort, (int id), {
  const c = Module.ptFetches && Module.ptFetches.map.get(id);
  if (!c) return;
  Module.ptFetches.map.delete(id);
  c.ctl.abort();
});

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
    std::string text = Take(id);
    if (state == 1 && text.size() > config_.maxReplyBytes) {
      call.Fail("reply larger than " + std::to_string(config_.maxReplyBytes) + " bytes");
    } else if (state == 1) {
      call.Finish(std::move(text));
    } else {
      if (log_) log_->Log("http: " + call.url + ": " + text);
      call.Fail(std::move(text));
    }
    it = calls_.erase(it);
  }
}

}  // namespace pt::web
