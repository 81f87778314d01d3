/*
 * Makes sure something listens at a loopback service address, starting the server program when
 * nothing does. The constructor parses the address, probes it, checks the program and the data
 * folder, forks, and then probes again for up to about two seconds. Any step that rules a start
 * out returns early with pid_ at -1. The destructor stops a server only when pid_ is positive, so
 * one that was already listening is left running.
 */
#include "app/local_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/install_paths.h"
#include "platform/services.h"

namespace pt::app {

namespace fs = std::filesystem;

std::optional<LoopbackEndpoint> LocalHttpEndpoint(const std::string& url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  LoopbackEndpoint at;
  std::string port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    at.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else {
    const size_t colon = rest.find(':');
    at.host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (!port.empty()) {
    // Five digits at most keep stoi from overflowing; "99999" passes here and is refused by the
    // range check below.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    at.port = std::stoi(port);
    if (at.port < 1 || at.port > 65535) return std::nullopt;
  }
  in_addr v4{};
  in6_addr v6{};
  const bool loopback = at.host == "localhost" ||
                        (inet_pton(AF_INET, at.host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
                        (inet_pton(AF_INET6, at.host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
  if (!loopback) return std::nullopt;
  return at;
}

bool Answers(const LoopbackEndpoint& at) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(at.host.c_str(), std::to_string(at.port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

LocalService::LocalService(const std::string& serviceUrl, const std::string& server, const std::string& assetsDir,
                           const std::string& dataDir, Logger* log)
    : log_(log) {
  auto say = [&](const std::string& line) {
    if (log_) log_->Log("local service: " + line);
  };
  const std::optional<LoopbackEndpoint> at = LocalHttpEndpoint(serviceUrl);
  if (!at || server.empty()) return;
  if (Answers(*at)) {
    say("something answers at " + serviceUrl + "; using it");
    return;
  }
  fs::path program(server);
  if (program.is_relative()) program = ExecutableFolder() / program;
  if (access(program.c_str(), X_OK) != 0) {
    say("no server program at " + program.string() + "; the leaderboard stays offline");
    return;
  }
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) {
    say("cannot make the data folder " + dataDir + ": " + ec.message());
    return;
  }
  // An IPv6 host gets its brackets back, else its colons would run into the port's: "::1" and 8080
  // become "[::1]:8080".
  const std::string host = at->host.find(':') != std::string::npos ? "[" + at->host + "]" : at->host;
  std::vector<std::string> args = {program.string(), "--listen",   host + ":" + std::to_string(at->port),
                                   "--data",         dataDir,      "--quiet"};
  if (!assetsDir.empty()) {
    args.push_back("--assets");
    args.push_back(assetsDir);
  }
  // Built before the fork so that the child need not allocate memory before execv. The pointers
  // lead into the strings of args, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
#if defined(__linux__)
    // The server goes when the game goes, even when the game is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The game may have ended between fork and prctl; the death signal would then never come, so
    // the child checks that its parent is still the same.
    if (getppid() != parent) _exit(0);
#endif
    // The game's standard output may carry automation answers: the server writes to stderr.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Keeps the server from reading input meant for the game, such as automation commands.
    if (const int null = open("/dev/null", O_RDONLY); null >= 0) dup2(null, STDIN_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers copied
    // from the game, which exit would run and flush a second time.
    _exit(127);
  }
  if (pid < 0) {
    say(std::string("cannot start the server: ") + std::strerror(errno));
    return;
  }
  pid_ = pid;
  // The version check asks on the first frame: wait (briefly) until the server listens.
  const auto from = std::chrono::steady_clock::now();
  bool up = false;
  while (!up && std::chrono::steady_clock::now() - from < std::chrono::seconds(2)) {
    // A child that has ended is reaped by this call, after which the system may reuse its pid;
    // pid_ goes back to -1 so that the destructor cannot signal a stranger.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      say("the server at " + program.string() + " ended at once; the leaderboard stays offline");
      pid_ = -1;
      return;
    }
    up = Answers(*at);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
  say("started " + program.string() + " (pid " + std::to_string(pid) + ") at " + serviceUrl + ", data in " + dataDir +
      (up ? ", answering after " : ", not answering yet after ") + std::to_string(ms.count()) + " ms");
}

LocalService::~LocalService() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A clean stop finishes its writes; one that hangs is killed after 3 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  // waitpid gives 0 while the server still runs; its pid or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid_, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block; it reaps the child, which would
      // otherwise stay a zombie.
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (log_) log_->Log("local service: stopped (pid " + std::to_string(pid_) + ")");
}

}  // namespace pt::app
