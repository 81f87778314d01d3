#pragma once
// The service's output lines (the request log on stdout, faults on stderr), written by a
// thread of their own through a bounded queue: a slow or stalled reader of the log never
// holds up a request. When the queue is full a line is dropped and counted, and the count
// is reported once the writer catches up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace pts {

class LogQueue {
 public:
  enum class To { Out, Err };
  explicit LogQueue(size_t capacity = 8192) : capacity_(capacity) {}
  ~LogQueue() { Stop(); }
  // Until Start, lines are written at once, by the caller.
  void Start();
  // Writes what is queued (giving up on a reader stalled for about a second) and ends the
  // thread; later lines are written at once again.
  void Stop();
  // line ends with "\n".
  void Write(To to, std::string line);
  uint64_t dropped() const;

 private:
  void Run();
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<To, std::string>> lines_;
  uint64_t dropped_ = 0, reported_ = 0;
  bool running_ = false, stopping_ = false;
  std::atomic<bool> stopFlag_{false};
  std::thread thread_;
};

// The process's log.
LogQueue& Log();
inline void LogOut(std::string line) { Log().Write(LogQueue::To::Out, std::move(line)); }
inline void LogErr(std::string line) { Log().Write(LogQueue::To::Err, std::move(line)); }

}  // namespace pts
