#pragma once
// Puts the median, the 99th percentile and the maximum of per-iteration times
// (microseconds) into a benchmark's counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace pt::bench {

inline void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, static_cast<size_t>(static_cast<double>(us.size()) * 0.99))];
  state.counters["max_us"] = us.back();
}

}  // namespace pt::bench
