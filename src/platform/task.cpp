/*
 * Turns each co_await into a wait recorded in the coroutine's promise, which Ready then tests
 * against the current frame and time. The await_suspend functions write the kind together with the
 * frame, due time or condition that Ready reads for it, and Resume clears the kind and runs the
 * next step.
 */
#include "platform/task.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace pt {

int64_t SecondsToUs(double seconds) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  // NaN would pass through the clamp, and casting it to an integer is undefined.
  if (std::isnan(seconds)) return 0;
  const double us = std::clamp(std::round(seconds * 1e6), -kLimit, kLimit);
  return static_cast<int64_t>(us);
}

bool Task::Ready(uint64_t frame, int64_t nowUs) const {
  if (done()) return false;
  const TaskPromise& p = h_.promise();
  switch (p.kind) {
    case WaitKind::None: return true;
    case WaitKind::NextFrame: return frame > p.waitFrame;
    case WaitKind::Seconds: return nowUs >= p.dueUs;
    case WaitKind::Until: return frame > p.waitFrame && p.until && p.until();
  }
  return false;
}

int64_t Task::DueUs() const {
  if (done() || h_.promise().kind != WaitKind::Seconds) return -1;
  return h_.promise().dueUs;
}

void Task::Resume() {
  Handle h = h_;  // this object may move while the step runs
  // Cleared before resuming, because the step may reach another co_await, which writes its own
  // kind here; clearing afterwards would wipe that wait.
  h.promise().kind = WaitKind::None;
  h.resume();
}

void NextFrame::await_suspend(Task::Handle h) const noexcept {
  auto& p = h.promise();
  p.kind = WaitKind::NextFrame;
  p.waitFrame = Engine::Current().frameCount();
}

void WaitSeconds::await_suspend(Task::Handle h) const noexcept {
  auto& p = h.promise();
  p.kind = WaitKind::Seconds;
  p.dueUs = Engine::Current().timeUs() + SecondsToUs(seconds);
}

void WaitUntil::await_suspend(Task::Handle h) const {
  auto& p = h.promise();
  p.kind = WaitKind::Until;
  p.waitFrame = Engine::Current().frameCount();
  p.until = pred;
}

}  // namespace pt
