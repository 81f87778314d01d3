#include "log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

namespace pts {

namespace {

// Writes all of s to fd; a stalled reader is waited for until a second after *stop is set
// (at once when stop is null). False when it gave up.
bool WriteAll(int fd, const std::string& s, const std::atomic<bool>* stop) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = stop ? Clock::time_point::max() : Clock::now() + std::chrono::seconds(1);
  size_t at = 0;
  while (at < s.size()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (stop && *stop && deadline == Clock::time_point::max()) deadline = Clock::now() + std::chrono::seconds(1);
      if (Clock::now() > deadline) return false;
      continue;
    }
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    // At most PIPE_BUF bytes once the pipe has room: such a write never blocks.
    const size_t n = std::min<size_t>(s.size() - at, PIPE_BUF);
    const ssize_t w = ::write(fd, s.data() + at, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    at += static_cast<size_t>(w);
  }
  return true;
}

int Fd(LogQueue::To to) { return to == LogQueue::To::Out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

LogQueue& Log() {
  static LogQueue log;
  return log;
}

void LogQueue::Start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  stopping_ = false;
  stopFlag_ = false;
  thread_ = std::thread([this] { Run(); });
}

void LogQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  stopFlag_ = true;
  wake_.notify_one();
  thread_.join();
  std::lock_guard lock(mutex_);
  running_ = false;
}

void LogQueue::Write(To to, std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      if (lines_.size() >= capacity_) {
        ++dropped_;
        return;
      }
      lines_.emplace_back(to, std::move(line));
      wake_.notify_one();
      return;
    }
  }
  WriteAll(Fd(to), line, nullptr);
}

uint64_t LogQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void LogQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
    if (lines_.empty()) return;  // stopping, and nothing left
    std::deque<std::pair<To, std::string>> batch;
    batch.swap(lines_);
    const uint64_t newlyDropped = dropped_ - reported_;
    reported_ = dropped_;
    lock.unlock();
    if (newlyDropped > 0)
      batch.emplace_back(To::Err, "poem-tiles-server: " + std::to_string(newlyDropped) +
                                      " log lines dropped while the log was not read\n");
    // Lines to one stream are joined so that a busy log costs few writes.
    std::string out[2];
    for (auto& [to, line] : batch) out[to == To::Out ? 0 : 1] += line;
    // While running, a stalled reader is waited for as long as it takes (the queue fills and
    // drops meanwhile); once stopping, for a second at most.
    for (int i = 0; i < 2; ++i)
      if (!out[i].empty()) WriteAll(i == 0 ? STDOUT_FILENO : STDERR_FILENO, out[i], &stopFlag_);
    lock.lock();
  }
}

}  // namespace pts
