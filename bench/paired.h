// Our code and its reference library timed side by side in one benchmark.
//
// The machine running benchmarks is shared, so two benchmarks run one after
// the other can see different loads. A paired benchmark runs both sides in
// every iteration, alternating which goes first, and reports the median time
// of each side and their ratio (ours / reference; below 1 is faster). The
// benchmark's own time is the sum of both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall seconds of one call of f.
template <class F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and `reference` once per iteration and sets the counters
// "ours_ms", "ref_ms" (medians) and "ratio". `prefix` names the counters
// when one benchmark pairs several things ("open_" gives "open_ratio").
template <class Ours, class Reference>
void run_paired(benchmark::State& state, Ours&& ours, Reference&& reference,
                const std::string& prefix = "") {
  std::vector<double> a, b;
  bool ours_first = true;
  for (auto _ : state) {
    if (ours_first) {
      a.push_back(seconds_of(ours));
      b.push_back(seconds_of(reference));
    } else {
      b.push_back(seconds_of(reference));
      a.push_back(seconds_of(ours));
    }
    ours_first = !ours_first;
  }
  const double ma = median(a), mb = median(b);
  state.counters[prefix + "ours_ms"] = ma * 1e3;
  state.counters[prefix + "ref_ms"] = mb * 1e3;
  state.counters[prefix + "ratio"] = mb > 0 ? ma / mb : 0;
}

}  // namespace bench
