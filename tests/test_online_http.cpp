// The HTTP client interface: form encoding, the request handle and a frame task's wait
// for a reply, on the scripted client of the headless back end.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/http.h"

namespace pt {
namespace {

struct Owner : ComponentOf<Owner> {};

TEST(HttpForm, KeepsFieldOrderAndEscapesUtf8AndReservedBytes) {
  HttpForm form;
  form.AddField("id", "0").AddField("poem", "靜夜思").AddField("playerName", "a b&c=d+e%").AddField("level", "2");
  EXPECT_EQ(form.Encode(), "id=0&poem=%E9%9D%9C%E5%A4%9C%E6%80%9D&playerName=a+b%26c%3Dd%2Be%25&level=2");
  EXPECT_EQ(HttpForm().Encode(), "");
  EXPECT_EQ(FormEscape("A-z._~09|\n"), "A-z._~09%7C%0A");
}

class HttpTaskTest : public ::testing::Test {
 protected:
  HeadlessApp app;
  Owner* owner = app.engine().CreateRoot("owner")->AddComponent<Owner>();

  struct Seen {
    bool finished = false;
    uint64_t frame = 0;
    std::string error, text;
  };
  static Task Fetch(HttpClient& http, std::string url, Seen& seen) {
    HttpRequest r = http.Get(url);
    co_await Completion{r};
    seen.finished = true;
    seen.frame = Engine::Current().frameCount();
    seen.error = r.error();
    seen.text = r.text();
  }
};

TEST_F(HttpTaskTest, TaskGoesOnInTheFrameAfterTheReplyArrives) {
  app.http.Script("/App/Version.php", FakeHttp::Reply::Text("0.9,0.9,a,b", 3));
  Seen seen;
  owner->StartTask(Fetch(app.http, "http://127.0.0.1:1/App/Version.php", seen));
  ASSERT_EQ(app.http.sent.size(), 1u);
  EXPECT_EQ(app.http.sent[0].method, HttpMethod::Get);
  app.Step(3);  // answered by the third frame's poll, after that frame's tasks ran
  EXPECT_FALSE(seen.finished);
  app.Step();
  EXPECT_TRUE(seen.finished);
  EXPECT_EQ(seen.frame, 4u);
  EXPECT_EQ(seen.error, "");
  EXPECT_EQ(seen.text, "0.9,0.9,a,b");
}

TEST_F(HttpTaskTest, AnAnswerInsideTheCallNeedsNoWaitAndAnErrorCarriesItsText) {
  app.http.Script("/refused", FakeHttp::Reply::Error("plain http only to loopback", 0));
  Seen seen;
  owner->StartTask(Fetch(app.http, "http://example.org/refused", seen));
  EXPECT_TRUE(seen.finished);
  EXPECT_EQ(seen.frame, 0u);
  EXPECT_EQ(seen.error, "plain http only to loopback");
  EXPECT_EQ(seen.text, "");
}

TEST_F(HttpTaskTest, DestroyingTheOwningTaskCancelsItsRequest) {
  Seen seen;
  owner->StartTask(Fetch(app.http, "http://127.0.0.1:1/slow", seen));
  app.Step(2);
  ASSERT_EQ(app.http.running(), 1u);
  app.engine().Destroy(owner->element());
  app.Step();
  EXPECT_TRUE(app.http.sent[0].abandoned());
  EXPECT_EQ(app.http.running(), 0u);
  app.http.Answer(0, "late");  // a reply for a cancelled request reaches nobody
  app.Step();
  EXPECT_FALSE(seen.finished);
}

TEST(HttpRequestHandle, MovingKeepsOneOwnerAndAnEmptyHandleIsAFailedRequest) {
  FakeHttp http;
  HttpRequest a = http.Post("http://127.0.0.1:1/p", HttpForm().AddField("k", "v"));
  HttpRequest b = std::move(a);
  EXPECT_FALSE(http.sent[0].abandoned());
  b = HttpRequest();  // replacing the handle ends the transfer it held
  EXPECT_TRUE(http.sent[0].abandoned());
  EXPECT_TRUE(b.done());
  EXPECT_FALSE(b.ok());
  EXPECT_FALSE(b.error().empty());
}

}  // namespace
}  // namespace pt
