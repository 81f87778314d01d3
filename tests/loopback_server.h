#pragma once
// A small HTTP server on loopback, run on a thread of its own, for tests of the HTTP
// client and of the program that uses it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pt::fixtures {

// Answers every request on a kept-alive connection with reply(request).
class LoopbackServer {
 public:
  struct Seen {
    std::string method, path, contentType, body;
  };
  struct Answer {
    int status = 200;
    std::string body;
    bool chunked = false;
    std::chrono::milliseconds delay{0};
  };
  explicit LoopbackServer(std::function<Answer(const Seen&)> reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      const std::string why = std::strerror(errno);
      close(fd_);
      throw std::runtime_error("the loopback test server cannot listen: " + why);
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int accepted() const { return accepted_; }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> l(mu_);
    return seen_;
  }

 private:
  void Run() {
    std::vector<int> conns;
    std::vector<std::string> bufs;
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (int c : conns) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        conns.push_back(accept(fd_, nullptr, nullptr));
        bufs.emplace_back();
        ++accepted_;
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char tmp[4096];
        const ssize_t n = read(conns[i - 1], tmp, sizeof tmp);
        if (n <= 0) {
          close(conns[i - 1]);
          conns[i - 1] = -1;
          continue;
        }
        bufs[i - 1].append(tmp, static_cast<size_t>(n));
        Serve(conns[i - 1], bufs[i - 1]);
      }
      for (size_t i = conns.size(); i-- > 0;)
        if (conns[i] < 0) {
          conns.erase(conns.begin() + static_cast<long>(i));
          bufs.erase(bufs.begin() + static_cast<long>(i));
        }
    }
    for (int c : conns) close(c);
  }
  static std::string Header(const std::string& head, const std::string& name) {
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const auto from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
  void Serve(int c, std::string& buf) {
    const auto end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return;
    const std::string head = buf.substr(0, end);
    const std::string lenText = Header(head, "Content-Length");
    const size_t len = lenText.empty() ? 0 : std::stoul(lenText);
    if (buf.size() < end + 4 + len) return;
    Seen s;
    s.method = head.substr(0, head.find(' '));
    s.path = head.substr(s.method.size() + 1, head.find(' ', s.method.size() + 1) - s.method.size() - 1);
    s.contentType = Header(head, "Content-Type");
    s.body = buf.substr(end + 4, len);
    buf.erase(0, end + 4 + len);
    {
      std::lock_guard<std::mutex> l(mu_);
      seen_.push_back(s);
    }
    const Answer a = reply_(s);
    std::this_thread::sleep_for(a.delay);
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\n";
    if (a.chunked) {
      out += "Transfer-Encoding: chunked\r\n\r\n";
      char size[32];
      snprintf(size, sizeof size, "%zx\r\n", a.body.size());
      out += size + a.body + "\r\n0\r\n\r\n";
    } else {
      out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
    }
    for (size_t off = 0; off < out.size();) {
      const ssize_t w = write(c, out.data() + off, out.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
  }

  std::function<Answer(const Seen&)> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace pt::fixtures
