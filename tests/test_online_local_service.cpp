// The leaderboard service started beside the game: which addresses count as this
// machine's, and the real poem-tiles-server started, answering and stopped.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/local_service.h"
#include "platform/headless/headless.h"

namespace pt::app {
namespace {

TEST(LocalHttpEndpoint, OnlyPlainHttpToThisMachine) {
  // For the refused rows host and port are only fillers and are never compared. A missing port
  // means 80, a path is dropped, and the brackets of an IPv6 host are removed. 99999 is above the
  // largest port, 65535, and 80x has a character left after the number.
  const struct {
    const char* url;
    bool local;
    const char* host;
    int port;
  } cases[] = {
      {"http://127.0.0.1:8443", true, "127.0.0.1", 8443},
      {"http://127.0.0.1", true, "127.0.0.1", 80},
      {"http://localhost:9000/base", true, "localhost", 9000},
      {"http://127.1.2.3:1/", true, "127.1.2.3", 1},
      {"http://[::1]:8080", true, "::1", 8080},
      {"https://127.0.0.1:8443", false, "", 0},
      {"http://scores.example.org:8443", false, "", 0},
      {"http://10.0.0.2:8443", false, "", 0},
      {"http://127.0.0.1:99999", false, "", 0},
      {"http://127.0.0.1:80x", false, "", 0},
      {"http://[::1", false, "", 0},
  };
  for (const auto& c : cases) {
    auto at = LocalHttpEndpoint(c.url);
    ASSERT_EQ(at.has_value(), c.local) << c.url;
    if (at) {
      EXPECT_EQ(at->host, c.host) << c.url;
      EXPECT_EQ(at->port, c.port) << c.url;
    }
  }
}

// Binds to port 0 on loopback, which makes the kernel choose an unused port, then reads the choice
// back with getsockname. Throws when any of the calls fails.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // Taken before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    close(fd);
    throw std::runtime_error("no free loopback port: " + why);
  }
  close(fd);
  // The port is stored in network byte order and has to be converted before it goes into a URL.
  return ntohs(a.sin_port);
}

#ifdef PT_SERVER_BIN
// Built only when the build names a server binary, since these tests run the real program.
class LocalServiceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories. SetUp still clears the path, as an id can come round again.
    dir = std::filesystem::temp_directory_path() / ("pt-local-service-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    port = FreePort();
    url = "http://127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Tries every 20 ms, because a process that has started may not be listening yet.
  bool AnswersWithin(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Answers({"127.0.0.1", port})) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::filesystem::path dir;
  int port = 0;
  std::string url;
  // The services write to this through a pointer, even while being destroyed, so it has to outlive
  // them; as a fixture member it does.
  CaptureLog log;
};

TEST_F(LocalServiceRun, StartsTheServerWhenNothingAnswersAndStopsItAtTheEnd) {
  // Declared outside the block because it is needed after the service object, whose destruction
  // stops the server, is gone.
  int pid = 0;
  {
    LocalService local(url, PT_SERVER_BIN, PT_ASSETS_DIR, (dir / "leaderboard").string(), &log);
    ASSERT_TRUE(local.started()) << (log.lines.empty() ? "" : log.lines.back());
    pid = local.pid();
    ASSERT_TRUE(AnswersWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(std::filesystem::exists(dir / "leaderboard"));

    // A second game finds it answering and starts nothing.
    LocalService second(url, PT_SERVER_BIN, PT_ASSETS_DIR, (dir / "other").string(), &log);
    EXPECT_FALSE(second.started());
    EXPECT_TRUE(log.Contains("something answers"));
  }
  EXPECT_TRUE(log.Contains("stopped"));
  // Signal 0 sends nothing and only asks whether the process exists. A child that has exited but
  // was not waited for would still exist, so this also proves the wait.
  EXPECT_NE(kill(pid, 0), 0);  // reaped: no such process
  EXPECT_FALSE(Answers({"127.0.0.1", port}));
}

TEST_F(LocalServiceRun, StartsNothingForAnotherAddressOrWithoutAServerProgram) {
  {
    LocalService remote("https://scores.example.org", PT_SERVER_BIN, PT_ASSETS_DIR, dir.string(), &log);
    EXPECT_FALSE(remote.started());
    // The address is local and nothing answers there, so the empty program path alone prevents the
    // start.
    LocalService off(url, "", PT_ASSETS_DIR, dir.string(), &log);
    EXPECT_FALSE(off.started());
    LocalService missing(url, (dir / "no-such-server").string(), PT_ASSETS_DIR, dir.string(), &log);
    EXPECT_FALSE(missing.started());
    EXPECT_TRUE(log.Contains("no server program"));
  }
  // Asks the port itself, so a server launched in spite of started() being false would show.
  EXPECT_FALSE(Answers({"127.0.0.1", port}));
}
#endif

}  // namespace
}  // namespace pt::app
