// The libcurl client against a small HTTP server on loopback, run by the test on a
// thread of its own.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "platform/curl/curl_http.h"

namespace pt {
namespace {

using namespace std::chrono_literals;

using fixtures::LoopbackServer;

// Polls as the engine would, a frame at a time, until the request is done.
void PollUntilDone(CurlHttp& http, const HttpRequest& r, std::chrono::milliseconds limit = 10s) {
  // The deadline uses the monotonic clock, so a change of the system time cannot stretch or cut
  // the wait. Reaching it fails nothing here: the function just returns, and callers have to check
  // done() or ok() themselves.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!r.done() && std::chrono::steady_clock::now() < end) {
    http.Poll();
    std::this_thread::sleep_for(2ms);
  }
}

TEST(CurlHttp, GetsAReplyOnlyThroughPolling) {
  LoopbackServer server([](const auto&) { return LoopbackServer::Answer{200, "0.9,0.9,a,b"}; });
  CurlHttp http;
  HttpRequest r = http.Get(server.Url("/App/Version.php"));
  // Long enough for a loopback reply to arrive if the client worked without being polled; without
  // the pause the next check would prove little.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(r.done());  // nothing moves between polls
  PollUntilDone(http, r);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.text(), "0.9,0.9,a,b");
  // Stops the test on a wrong count, because the next lines index the first entry.
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].method, "GET");
  EXPECT_EQ(server.seen()[0].path, "/App/Version.php");
}

// The game's client holds what its first frame asks for (the version check) over the
// start-up: no transfer however many frames pass, until the hold ends, either because the
// start-up is over or because a later request (one the player asked for) comes first. Then
// the held requests go out, and an address the client refuses is refused.
TEST(CurlHttp, FirstFrameRequestsWaitForTheEndOfTheHold) {
  // Each way of ending the hold gets a fresh server and client, so the counts below start from
  // zero both times.
  for (const bool byLaterRequest : {false, true}) {
    SCOPED_TRACE(byLaterRequest ? "ended by a later request" : "ended by EndHold");
    // The answer repeats the path, which shows that each handle received the reply to its own
    // request.
    LoopbackServer server([](const LoopbackServer::Seen& s) { return LoopbackServer::Answer{200, "re " + s.path}; });
    CurlConfig config;
    config.holdStartup = true;
    CurlHttp http(config);
    HttpRequest held = http.Get(server.Url("/App/Version.php"));
    // Without a hold this address fails inside Get; here even the refusal has to wait, so the
    // handle is not done yet.
    HttpRequest refused = http.Get("http://scores.example.org/App/Version.php");
    for (int frame = 0; frame < 20; ++frame) http.Poll();
    // Gives the server thread time to record a request that slipped out during the twenty polls,
    // before seen() is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(http.holding());
    EXPECT_EQ(http.running(), 0u);
    EXPECT_FALSE(held.done());
    EXPECT_FALSE(refused.done());
    EXPECT_TRUE(server.seen().empty());
    HttpRequest later;
    if (byLaterRequest)
      later = http.Get(server.Url("/App/RecordQuery.php"));
    else
      http.EndHold();
    EXPECT_FALSE(http.holding());
    // The held request is one transfer and the later one makes two. The refused address never
    // counts as running.
    EXPECT_EQ(http.running(), byLaterRequest ? 2u : 1u);
    // No Poll has run since the hold ended, so the refusal has to be delivered by the call that
    // ended it.
    ASSERT_TRUE(refused.done());
    EXPECT_NE(refused.error().find("plain http"), std::string::npos) << refused.error();
    PollUntilDone(http, held);
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_EQ(held.text(), "re /App/Version.php");
    if (byLaterRequest) {
      // Both transfers advance in the same polls, so this one may already be done, and the loop
      // then returns at once.
      PollUntilDone(http, later);
      EXPECT_EQ(later.text(), "re /App/RecordQuery.php") << later.error();
    }
    EXPECT_EQ(server.seen().size(), byLaterRequest ? 2u : 1u);
    HttpRequest after = http.Get(server.Url("/App/Version.php"));  // after the hold: at once
    // Checked before another Poll: the hold does not come back, and the finished transfers no
    // longer count although their handles are still alive.
    EXPECT_EQ(http.running(), 1u);
    PollUntilDone(http, after);
    EXPECT_TRUE(after.ok()) << after.error();
  }
}

TEST(CurlHttp, PostsTheFormInFieldOrderAndReusesTheConnection) {
  LoopbackServer server([](const LoopbackServer::Seen& s) { return LoopbackServer::Answer{200, "ok " + s.body}; });
  CurlHttp http;
  HttpForm form;
  form.AddField("id", "0").AddField("poem", "靜夜思").AddField("time", "75").AddField("playerName", "李 白");
  // Each post finishes before the next begins, so a single connection can carry all three. The
  // form is shared, and the third body shows that posting leaves it unchanged.
  for (int i = 0; i < 3; ++i) {
    HttpRequest r = http.Post(server.Url("/App/UploadRecord.php"), form);
    PollUntilDone(http, r);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].method, "POST");
  EXPECT_EQ(seen[2].contentType, "application/x-www-form-urlencoded");
  // Fields stay in the order they were added. Each byte of the UTF-8 text is escaped, so 李 becomes
  // %E6%9D%8E, and the space in the name becomes a plus sign.
  EXPECT_EQ(seen[2].body, "id=0&poem=%E9%9D%9C%E5%A4%9C%E6%80%9D&time=75&playerName=%E6%9D%8E+%E7%99%BD");
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_EQ(http.connectionsOpened(), 1);
}

// One scripted answer and its expected end. errorPart is a fragment of the error text, empty for a
// success; whether it starts with "HTTP status" also decides which status the test expects.
struct ReplyCase {
  const char* name;
  LoopbackServer::Answer answer;
  bool ok;
  const char* errorPart;
};
// googletest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the object.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CurlReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CurlReplies, EndAsSuccessOrWithAnErrorText) {
  const ReplyCase& c = GetParam();
  LoopbackServer server([&](const auto&) { return c.answer; });
  CurlConfig cfg;
  // Shorter than the 900 ms delay of the late case, so that case ends by the client's own limit,
  // long before the 10 s of PollUntilDone.
  cfg.totalTimeoutMs = 400;
  CurlHttp http(cfg);
  HttpRequest r = http.Get(server.Url("/x"));
  PollUntilDone(http, r);
  ASSERT_TRUE(r.done());
  EXPECT_EQ(r.ok(), c.ok) << r.error();
  if (c.ok) {
    EXPECT_EQ(r.text(), c.answer.body);
  } else {
    // A fragment is enough: "imed out" matches with either a capital or a small first letter.
    EXPECT_NE(r.error().find(c.errorPart), std::string::npos) << r.error();
    // The body of a refused reply appears only inside the error: a 500 with "oops" leaves text()
    // empty.
    EXPECT_EQ(r.text(), "");
  }
  // A reply that arrived says its status, refused or not; a transfer that failed has none.
  const bool replied = c.ok || std::string_view(c.errorPart).starts_with("HTTP status");
  // A reply over 64 KB counts as a failed transfer: the server sent 200, but the expected error
  // does not start with "HTTP status", so the status has to be 0.
  EXPECT_EQ(r.status(), replied ? c.answer.status : 0);
}

// A long refusal keeps only its start, cut between characters, so a log line stays short.
TEST(HttpStatusError, KeepsABoundedReasonCutBetweenCharacters) {
  struct Case {
    std::string body;
    std::string want;
  };
  const std::string cjk = "名";  // three bytes
  std::string longCjk;
  while (longCjk.size() < HttpCall::kMaxReasonBytes + 10) longCjk += cjk;
  // 300 bytes hold 100 whole characters of three bytes.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += cjk;
  // One byte over the limit, the shortest ASCII body that has to be cut.
  std::string longAscii(HttpCall::kMaxReasonBytes + 1, 'x');
  // A body of blanks counts as no reason, so no colon follows the status. In the last case the x
  // takes one of 300 bytes; the other 299 hold 99 whole characters (297 bytes), so the cut falls
  // at 298 and not inside a character.
  for (const Case& c : {Case{"", "HTTP status 400"}, Case{"  \n ", "HTTP status 400"},
                        Case{" too many uploads; try again later\n", "HTTP status 400: too many uploads; try again later"},
                        Case{longAscii, "HTTP status 400: " + std::string(HttpCall::kMaxReasonBytes, 'x') + "..."},
                        Case{longCjk, "HTTP status 400: " + hundred + "..."},
                        Case{"x" + longCjk, "HTTP status 400: x" + hundred.substr(0, 99 * 3) + "..."}})
    EXPECT_EQ(HttpCall::StatusError(400, c.body), c.want) << c.body.size();
}

// The limit is inclusive: 65536 bytes pass and 65537 fail. The chunked reply announces no length,
// so its excess shows only as the body arrives. In the one-line case CR and LF each become a
// space, hence the two spaces in "bad  name".
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlReplies,
    ::testing::Values(ReplyCase{"reply of exactly 64 KB", {200, std::string(65536, 'a')}, true, ""},
                      ReplyCase{"announced reply over 64 KB", {200, std::string(65537, 'a')}, false, "64 KB"},
                      ReplyCase{"chunked reply over 64 KB", {200, std::string(70000, 'a'), true}, false, "64 KB"},
                      ReplyCase{"empty reply", {200, ""}, true, ""},
                      ReplyCase{"server error", {500, "oops"}, false, "HTTP status 500: oops"},
                      ReplyCase{"not found", {404, "gone"}, false, "HTTP status 404: gone"},
                      ReplyCase{"refusal keeps the service's reason", {400, "poem is not a known title"}, false,
                                "HTTP status 400: poem is not a known title"},
                      ReplyCase{"refusal reason on one line", {400, "bad\r\nname"}, false, "HTTP status 400: bad  name"},
                      ReplyCase{"redirect not followed", {302, ""}, false, "HTTP status 302"},
                      ReplyCase{"reply later than the whole-request limit", {200, "late", false, 900ms}, false, "imed out"}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) {
      // googletest accepts only letters, digits and underscores in these names, so "not found"
      // becomes not_found. Names must stay distinct after the replacement. The cast is needed
      // because isalnum is undefined for negative char values.
      std::string n = p.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct UrlCase {
  const char* url;
  bool allowed;
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }
class CurlAddresses : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CurlAddresses, PlainHttpGoesOnlyToThisMachine) {
  // An empty text from RefusalOf means the address may be used; otherwise it is the reason.
  EXPECT_EQ(RefusalOf(GetParam().url).empty(), GetParam().allowed) << RefusalOf(GetParam().url);
}

// The host has to be a loopback address as a whole: 127.0.0.1.example.org only begins like one and
// is refused. All of 127.x.x.x counts, localhost matches in either case, and other schemes are
// refused even for loopback.
INSTANTIATE_TEST_SUITE_P(Cases, CurlAddresses,
                         ::testing::Values(UrlCase{"https://scores.example.org/App/Version.php", true},
                                           UrlCase{"http://127.0.0.1:8080/App/Version.php", true},
                                           UrlCase{"http://127.8.9.10/x", true}, UrlCase{"http://localhost:9/x", true},
                                           UrlCase{"http://LOCALHOST/x", true}, UrlCase{"http://[::1]:8080/x", true},
                                           UrlCase{"http://scores.example.org/App/Version.php", false},
                                           UrlCase{"http://127.0.0.1.example.org/x", false},
                                           UrlCase{"http://10.0.0.1/x", false}, UrlCase{"http://[::2]/x", false},
                                           UrlCase{"ftp://127.0.0.1/x", false}, UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"not a url", false}));

TEST(CurlHttp, ARefusedAddressFailsInsideTheCallWithoutATransfer) {
  CurlHttp http;
  HttpRequest r = http.Get("http://scores.example.org/App/Version.php");
  ASSERT_TRUE(r.done());
  EXPECT_NE(r.error().find("plain http"), std::string::npos) << r.error();
  EXPECT_EQ(http.running(), 0u);
}

TEST(CurlHttp, NothingListeningEndsWithAnError) {
  int port;
  {
    // Lives only to obtain a port number; it is gone at the end of the block, so nothing listens
    // there when the client connects.
    LoopbackServer gone([](const auto&) { return LoopbackServer::Answer{}; });
    port = std::stoi(gone.Url("").substr(17));
  }
  CurlHttp http;
  HttpRequest r = http.Get("http://127.0.0.1:" + std::to_string(port) + "/x");
  PollUntilDone(http, r);
  ASSERT_TRUE(r.done());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST(CurlHttp, DroppingTheHandleEndsTheTransfer) {
  // The 300 ms delay keeps the transfer open while the handle is dropped, so it cannot end by
  // simply completing.
  LoopbackServer server([](const auto&) { return LoopbackServer::Answer{200, "slow", false, 300ms}; });
  CurlHttp http;
  {
    HttpRequest r = http.Get(server.Url("/x"));
    http.Poll();
    EXPECT_EQ(http.running(), 1u);
  }
  // The client is given one Poll after the handle is gone; the count has to be zero by then.
  http.Poll();
  EXPECT_EQ(http.running(), 0u);
}

}  // namespace
}  // namespace pt
