/*
 * Refills an address's bucket from the time since its last call, then spends one token or returns
 * the wait, all under one mutex so that threads can share the buckets.
 */
#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace pts {

int RateLimiter::Take(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 100000 && now - lastPrune_ > std::chrono::seconds(1)) {
    lastPrune_ = now;
    // Forget the addresses whose buckets have filled up again: they start full anyway.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double t = it->second.tokens + std::chrono::duration<double>(now - it->second.last).count() * perSecond_;
      it = t >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.last).count() * perSecond_);
    b.last = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  // At 6 a minute perSecond_ is 0.1, so 0.75 tokens left gives ceil(2.5) = 3 seconds; a refused
  // call spends nothing.
  return std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_)));
}

}  // namespace pts
