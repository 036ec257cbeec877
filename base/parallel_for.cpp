#include "base/parallel_for.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ofd::base {

namespace {

std::atomic<unsigned> g_loop_thread_limit{kMaxLoopThreads};

}  // namespace

unsigned loop_thread_limit() { return g_loop_thread_limit.load(std::memory_order_relaxed); }

unsigned set_loop_thread_limit(unsigned limit) {
  return g_loop_thread_limit.exchange(limit == 0 ? kMaxLoopThreads : limit);
}

unsigned usable_processors() {
#if defined(__linux__)
  // More threads than the processors the scheduler lets this thread use
  // only take turns on them: a batch pinned to 2 cores ran 4 loop threads
  // and spent the difference switching and faulting in their stacks.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int usable = CPU_COUNT(&set);
    if (usable > 0) return static_cast<unsigned>(usable);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned loop_threads(std::size_t count, std::size_t min_parallel) {
  if (count < std::max<std::size_t>(min_parallel, 2)) return 1;
  return static_cast<unsigned>(
      std::min<std::size_t>({loop_thread_limit(), usable_processors(), count}));
}

void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto run = [&] {
    try {
      for (std::size_t i = 0; !failed.load(std::memory_order_relaxed) &&
                          (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
        body(i);
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  const unsigned extra = static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1;
  pool.reserve(extra);
  try {
    for (unsigned t = 0; t < extra; ++t) pool.emplace_back(run);
  } catch (...) {
    // No thread to be had: the threads already started and this one do
    // the work.
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

std::size_t max_item_runs(std::size_t count, unsigned threads, std::size_t min_steal) {
  if (threads <= 1 || count <= 1) return 1;
  // Each steal starts a run with at least min_steal items no other run
  // will take, so there are at most count / min_steal of them.
  return std::min<std::size_t>(threads, count) + count / std::max<std::size_t>(min_steal, 1);
}

std::vector<ItemRun> parallel_runs(
    std::size_t count, unsigned threads, std::size_t min_steal,
    const std::function<void(unsigned worker, std::size_t run, std::size_t item)>& body) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(0, 0, i);
    return {ItemRun{0, count}};
  }
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  min_steal = std::max<std::size_t>(min_steal, 1);
  // Every run's range and next item, under one lock: a worker takes it
  // once per item, which costs nothing beside an item worth running apart.
  std::mutex mutex;
  std::vector<ItemRun> runs;
  std::vector<std::size_t> next;
  runs.reserve(max_item_runs(count, workers, min_steal));
  next.reserve(runs.capacity());
  for (unsigned w = 0; w < workers; ++w) {
    runs.push_back({count * w / workers, count * (w + 1) / workers});
    next.push_back(runs.back().begin);
  }
  // The next item of worker w's run, stealing when that run is done;
  // none when nothing is left to take.
  bool failed = false;
  const auto take = [&](std::size_t& run) -> std::optional<std::size_t> {
    std::lock_guard lock(mutex);
    if (failed) return std::nullopt;
    if (next[run] < runs[run].end) return next[run]++;
    std::size_t victim = 0, most = 0;
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (runs[r].end - next[r] > most) {
        most = runs[r].end - next[r];
        victim = r;
      }
    if (most < 2 * min_steal) return std::nullopt;
    const std::size_t middle = next[victim] + most / 2;
    runs.push_back({middle, runs[victim].end});
    next.push_back(middle + 1);
    runs[victim].end = middle;
    run = runs.size() - 1;
    return middle;
  };
  parallel_for(workers, workers, [&](std::size_t w) {
    std::size_t run = w;
    try {
      while (auto item = take(run)) body(static_cast<unsigned>(w), run, *item);
    } catch (...) {
      std::lock_guard lock(mutex);
      failed = true;
      throw;  // parallel_for carries the first one back
    }
  });
  return runs;
}

}  // namespace ofd::base
