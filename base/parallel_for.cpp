#include "base/parallel_for.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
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
  return static_cast<unsigned>(std::min<std::size_t>({loop_thread_limit(), usable_processors(), count}));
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

}  // namespace ofd::base
