#pragma once
// A scripted HTTP client for tests: records every request and answers from a script.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace pt {

class FakeHttp : public HttpClient {
 public:
  struct Reply {
    std::string text;
    std::string error;  // non-empty: the request fails with it
    int polls = 1;      // answered at this poll after the request; 0 = inside the call
    int status = 0;     // non-zero: the service refuses with this status and text as its body
    static Reply Text(std::string t, int polls = 1) { return Reply{std::move(t), "", polls, 0}; }
    static Reply Error(std::string e, int polls = 1) { return Reply{"", std::move(e), polls, 0}; }
    static Reply Refused(int status, std::string body, int polls = 1) { return Reply{std::move(body), "", polls, status}; }
  };
  // Requests whose URL ends with path take the replies in order; the last one stays for
  // every later request. A request with no script runs until Answer or Fail.
  void Script(const std::string& path, Reply reply) { script_[path].push_back(std::move(reply)); }

  struct Sent {
    HttpMethod method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> form;
    std::string body;
    std::shared_ptr<HttpCall> call;
    bool abandoned() const { return call->abandoned; }
    bool done() const { return call->done; }
  };
  std::vector<Sent> sent;  // every request, in order

  // Completes request i (an index into sent) now.
  void Answer(size_t i, std::string text);
  void Fail(size_t i, std::string error);
  // Requests neither done nor abandoned.
  size_t running() const;
  void Poll() override;
  int polls = 0;

 protected:
  void Begin(std::shared_ptr<HttpCall> call) override;

 private:
  struct Due {
    std::shared_ptr<HttpCall> call;
    Reply reply;
    int at;
  };
  std::map<std::string, std::deque<Reply>> script_;
  std::vector<Due> due_;
};

}  // namespace pt
