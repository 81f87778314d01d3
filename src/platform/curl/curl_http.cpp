/*
 * Runs HTTP calls as libcurl transfers that advance only when Poll is called. Begin either holds a
 * call back or passes it to Start, which checks the address, readies libcurl and enters a Transfer
 * in transfers_ under its easy handle. Poll drives the transfers and turns each finished one into
 * a reply or an error; End then removes the handle and settles the call. Since End erases from
 * transfers_, loops that call it gather their handles first or look each one up afresh.
 */
#include "platform/curl/curl_http.h"

#include <arpa/inet.h>

#include "platform/curl/curl_api.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/services.h"

namespace pt {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsLoopbackHost(std::string host) {
  host = Lower(host);
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    static const unsigned char kOne[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::equal(std::begin(kOne), std::end(kOne), v6.s6_addr);
  }
  return false;
}

struct UrlParts {
  std::string scheme, host;
};

// out is complete only when this returns true. The strings from url_get belong to libcurl and go
// back through its own free; the handle is released whether or not the parsing worked.
bool Split(const CurlApi& c, const std::string& url, UrlParts& out) {
  CURLU* u = c.url();
  if (!u) return false;
  // Without flags, an address that lacks a scheme fails here instead of having one guessed.
  bool ok = c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok && c.url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    out.scheme = Lower(part);
    c.free(part);
  } else {
    ok = false;
  }
  part = nullptr;
  if (ok && c.url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    out.host = part;
    c.free(part);
  } else {
    ok = false;
  }
  c.url_cleanup(u);
  return ok;
}

}  // namespace

std::string RefusalOf(const std::string& url) {
  std::string error;
  const CurlApi* c = Curl(error);
  if (!c) return "no HTTP library: " + error;  // nothing is fetched without its address check
  UrlParts p;
  if (!Split(*c, url, p)) return "not a valid address: " + url;
  if (p.scheme == "https") return "";
  if (p.scheme == "http") return IsLoopbackHost(p.host) ? "" : "plain http is allowed only to this machine: " + url;
  return "only http and https addresses are fetched: " + url;
}

// Lives on the heap because libcurl keeps raw pointers to it and to its error buffer, which must
// not move when the owning pointer does.
struct CurlHttp::Transfer {
  std::shared_ptr<HttpCall> call;
  std::string reply;
  size_t limit = 0;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {
// Keeps the reply, and stops the transfer once it passes the limit.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<CurlHttp::Transfer*>(user);
  const size_t bytes = size * n;
  // With a limit of 65536 and 60000 bytes kept, a piece of 8000 would make 68000: it is dropped
  // and the flag is set. Returning a count other than bytes makes libcurl abort the transfer.
  if (t->reply.size() + bytes > t->limit) {
    t->tooLarge = true;
    return 0;
  }
  t->reply.append(data, bytes);
  return bytes;
}
}  // namespace

CurlHttp::CurlHttp(CurlConfig config, Logger* log)
    : config_(std::move(config)), log_(log), holding_(config_.holdStartup) {}

// libcurl is loaded and set up for the first transfer, not before.
bool CurlHttp::Ready(std::string& error) {
  // multi_ is set last and so marks a finished set-up. After a failure, the steps that worked are
  // remembered in api_ and globalInit_, and the next call resumes from there without a second
  // global_init.
  if (multi_) return true;
  if (!api_) api_ = Curl(error);
  if (!api_) return false;
  if (!globalInit_) {
    if (api_->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      error = "libcurl did not start";
      return false;
    }
    globalInit_ = true;
  }
  multi_ = api_->multi_init();
  if (!multi_) {
    error = "libcurl did not start";
    return false;
  }
  // A few connections kept open, so the leaderboard, the uploads and the version check reuse them.
  api_->multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAXCONNECTS, 4L);
  return true;
}

CurlHttp::~CurlHttp() {
  // The handles are copied out because End erases from the map being walked.
  std::vector<void*> left;
  for (auto& [easy, t] : transfers_) left.push_back(easy);
  for (void* easy : left) End(easy, "the program is closing");
  for (auto& call : held_)
    if (!call->done) call->Fail("the program is closing");
  // The order matters: easy handles are gone by now, then the multi handle goes, and the global
  // state last.
  if (multi_) api_->multi_cleanup(static_cast<CURLM*>(multi_));
  if (globalInit_) api_->global_cleanup();
}

void CurlHttp::Begin(std::shared_ptr<HttpCall> call) {
  if (holding_) {
    // Only calls begun before the first Poll are held; a later one releases the held calls first,
    // then starts itself.
    if (!polled_) {
      held_.push_back(std::move(call));
      return;
    }
    EndHold();
  }
  Start(std::move(call));
}

void CurlHttp::EndHold() {
  if (!holding_) return;
  holding_ = false;
  std::vector<std::shared_ptr<HttpCall>> held;
  // Emptying held_ before the starts means that a call is not started twice, nor failed again by
  // the destructor.
  held.swap(held_);
  for (auto& call : held) Start(std::move(call));
}

void CurlHttp::Start(std::shared_ptr<HttpCall> call) {
  // A held call may have been abandoned while it waited.
  if (call->abandoned || call->done) return;
  // Checked before Ready, so a refused address sets up no transfer, though the check itself needs
  // the libcurl table.
  if (std::string why = RefusalOf(call->url); !why.empty()) {
    if (log_) log_->Log("http: " + why);
    call->Fail(why);
    return;
  }
  std::string error;
  if (!Ready(error)) {
    if (log_) log_->Log("http: " + error);
    call->Fail("the HTTP client could not start a transfer: " + error);
    return;
  }
  const CurlApi& c = *api_;
  CURL* easy = c.easy_init();
  if (!easy) {
    call->Fail("the HTTP client could not start a transfer");
    return;
  }
  auto t = std::make_unique<Transfer>();
  t->call = std::move(call);
  t->limit = config_.maxReplyBytes;
  // call was moved into the transfer above and is null from here on; h is the way to reach it.
  HttpCall& h = *t->call;
  c.easy_setopt(easy, CURLOPT_URL, h.url.c_str());
  c.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect would lead to an address that RefusalOf has not seen. It is left unfollowed, and
  // Poll reports its 3xx status as an error.
  c.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, config_.connectTimeoutMs);
  c.easy_setopt(easy, CURLOPT_TIMEOUT_MS, config_.totalTimeoutMs);
  // Lets libcurl refuse a reply by its announced length; Collect enforces the limit when no length
  // is announced.
  c.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config_.maxReplyBytes));
  c.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config_.caFile.empty()) c.easy_setopt(easy, CURLOPT_CAINFO, config_.caFile.c_str());
  c.easy_setopt(easy, CURLOPT_USERAGENT, config_.userAgent.c_str());
  c.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  c.easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  c.easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  c.easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
  c.easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  if (h.method == HttpMethod::Post) {
    // The body lives in the call, which the transfer holds until it ends.
    c.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(h.body.size()));
    // libcurl does not copy these bytes, so the body must stay unchanged until the transfer ends.
    c.easy_setopt(easy, CURLOPT_POSTFIELDS, h.body.c_str());
  } else {
    c.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // On failure the handle is not in transfers_ yet, so End would not find it and it is freed here.
  if (CURLMcode m = c.multi_add_handle(static_cast<CURLM*>(multi_), easy); m != CURLM_OK) {
    c.easy_cleanup(easy);
    t->call->Fail(std::string("the HTTP client could not start a transfer: ") + c.multi_strerror(m));
    return;
  }
  transfers_.emplace(easy, std::move(t));
}

void CurlHttp::End(void* easy, const std::string& error, int status) {
  const CurlApi& c = *api_;
  auto it = transfers_.find(easy);
  if (it == transfers_.end()) return;
  // Taken out of the map but kept alive to the end of the method, so the buffers libcurl points to
  // outlast the easy handle.
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers_.erase(it);
  // Has to be read before the handle is freed. A transfer that reused a connection reports 0 and
  // adds nothing.
  long opened = 0;
  if (c.easy_getinfo(static_cast<CURL*>(easy), CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK) connections_ += opened;
  // An easy handle must leave the multi handle before it is cleaned up.
  c.multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
  c.easy_cleanup(static_cast<CURL*>(easy));
  if (t->call->abandoned || t->call->done) return;
  if (error.empty())
    t->call->Finish(std::move(t->reply));
  else
    t->call->Fail(error);
  t->call->status = status;
}

void CurlHttp::Poll() {
  // Set even when nothing has been started, since Begin uses it to tell whether the first poll has
  // passed.
  polled_ = true;
  if (!multi_) return;
  const CurlApi& c = *api_;
  // Transfers whose task has ended are dropped first.
  std::vector<void*> gone;
  for (auto& [easy, t] : transfers_)
    if (t->call->abandoned) gone.push_back(easy);
  for (void* easy : gone) End(easy, "cancelled");
  if (transfers_.empty()) return;

  int active = 0;
  c.multi_perform(static_cast<CURLM*>(multi_), &active);
  int queued = 0;
  while (CURLMsg* msg = c.multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Copied out because msg is no longer valid once End removes the handle.
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) continue;
    Transfer& t = *it->second;
    std::string error;
    long status = 0;
    // Tested first: stopping in Collect gives a general write error, which would hide the real
    // reason. The default limit of 65536 bytes reads as 64 KB.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      error = "the reply is larger than " + std::to_string(config_.maxReplyBytes / 1024) + " KB";
    } else if (code != CURLE_OK) {
      error = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(c.easy_strerror(code));
    } else {
      // CURLE_OK means only that a reply arrived whole; a 404 also gets here and becomes an error
      // through its status.
      c.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (status < 200 || status >= 300) error = HttpCall::StatusError(static_cast<int>(status), t.reply);
    }
    // Logged before End, which destroys the Transfer that t refers to.
    if (!error.empty() && log_) log_->Log("http: " + t.call->url + ": " + error);
    End(easy, error, static_cast<int>(status));
  }
}

}  // namespace pt
