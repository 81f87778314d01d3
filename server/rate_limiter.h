#pragma once
// Per-address token bucket.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pts {

using Clock = std::chrono::steady_clock;

class RateLimiter {
 public:
  RateLimiter(int perMinute, int burst) : perSecond_(perMinute / 60.0), burst_(burst) {}
  // 0 when the request may go ahead, else the whole seconds until it could.
  int Take(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  double perSecond_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point lastPrune_{};  // a full scan at most once a second, however many addresses
};

}  // namespace pts
