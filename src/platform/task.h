#pragma once
// Frame tasks: C++20 coroutines that start eagerly (the first step runs inside the call
// that creates them) and then wait for the next frame, a number of seconds or a
// condition. The engine resumes them once per frame, after the Update pass.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace pt {

// Seconds to whole microseconds of engine time, to the nearest (halves away from zero),
// for frame steps, waits, delayed calls and clip lengths alike. NaN is 0; the result is
// held within +-2^62 (about 146 000 years), so a due time that adds it to engine time
// cannot overflow.
int64_t SecondsToUs(double seconds);

enum class WaitKind { None, NextFrame, Seconds, Until };

struct TaskPromise;

class Task {
 public:
  using promise_type = TaskPromise;
  using Handle = std::coroutine_handle<TaskPromise>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  // True when the current wait is over at this frame and time.
  bool Ready(uint64_t frame, int64_t nowUs) const;
  // Engine time at which a timed wait (WaitSeconds) is over; -1 for other waits.
  int64_t DueUs() const;
  void Resume();
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

 private:
  Handle h_;
};

struct TaskPromise {
  WaitKind kind = WaitKind::None;
  uint64_t waitFrame = 0;
  int64_t dueUs = 0;
  std::function<bool()> until;

  Task get_return_object() { return Task(Task::Handle::from_promise(*this)); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { throw; }
};

// co_await NextFrame{};  resumes in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// co_await WaitSeconds{3};  resumes in the first frame whose time is at least 3 s later.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// co_await WaitUntil{pred};  tests pred once per frame from the next frame on.
struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace pt
