// The parallel loop: every item once, on the calling thread alone when
// asked or when the loop is short, the first failure carried back, and the
// process's thread limit.
#include "base/parallel_for.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ofd::base::parallel_for_test {
namespace {

TEST(ParallelFor, EveryItemOnceWhateverTheThreads) {
  for (unsigned threads : {0u, 1u, 2u, 4u, 9u}) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> calls(count);
      std::mutex mutex;
      std::set<std::thread::id> ran_on;
      parallel_for(count, threads, [&](std::size_t i) {
        ++calls[i];
        std::lock_guard lock(mutex);
        ran_on.insert(std::this_thread::get_id());
      });
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(calls[i], 1) << threads << " threads, item " << i << " of " << count;
      EXPECT_LE(ran_on.size(), std::max(threads, 1u)) << threads << " threads";
      if (threads <= 1 && count > 0) {
        EXPECT_EQ(ran_on, std::set{std::this_thread::get_id()}) << "serial on the caller";
      }
    }
  }
}

TEST(ParallelFor, SerialLoopRunsInOrder) {
  std::vector<std::size_t> order;
  parallel_for(50, 1, [&](std::size_t i) { order.push_back(i); });
  std::vector<std::size_t> expected(50);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(ParallelFor, FailureStopsTheLoopAndIsRethrownOnTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<int> calls{0};
    EXPECT_THROW(parallel_for(100000, threads,
                              [&](std::size_t i) {
                                ++calls;
                                if (i == 10) throw std::runtime_error("item 10");
                                std::this_thread::sleep_for(std::chrono::microseconds(20));
                              }),
                 std::runtime_error)
        << threads << " threads";
    // Items already taken may finish; the rest are skipped.
    EXPECT_LT(calls, 1000) << threads << " threads";
  }
}

TEST(LoopThreads, BoundedByTheLimitTheItemsAndTheShortLoops) {
  const unsigned hardware = usable_processors();
  const unsigned before = set_loop_thread_limit(0);
  EXPECT_EQ(loop_thread_limit(), kMaxLoopThreads);
  EXPECT_EQ(loop_threads(15, 16), 1u) << "below the threshold";
  EXPECT_EQ(loop_threads(1, 0), 1u);
  EXPECT_EQ(loop_threads(1000, 16), std::min(kMaxLoopThreads, hardware));
  EXPECT_EQ(loop_threads(2, 0), std::min(2u, hardware)) << "no more threads than items";
  EXPECT_EQ(set_loop_thread_limit(1), kMaxLoopThreads);
  EXPECT_EQ(loop_threads(1000, 16), 1u);
  set_loop_thread_limit(before);
}

#if defined(__linux__)
// A thread pinned to some processors sizes its loops from them, not from
// the machine: pinned to 2 of 8 cores, a loop ran 4 threads on them.
TEST(LoopThreads, SizedFromTheProcessorsTheThreadMayUse) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  ASSERT_FALSE(cpus.empty());
  const unsigned before = set_loop_thread_limit(0);
  // A thread of its own, so the test runner's affinity is never changed.
  std::thread([&] {
    for (std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
      if (pinned > cpus.size()) continue;
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < pinned; ++i) CPU_SET(cpus[i], &set);
      ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
      EXPECT_EQ(usable_processors(), pinned);
      EXPECT_EQ(loop_threads(1000, 16), std::min<unsigned>(kMaxLoopThreads, static_cast<unsigned>(pinned)))
          << pinned << " processors";
    }
  }).join();
  set_loop_thread_limit(before);
}
#endif

}  // namespace
}  // namespace ofd::base::parallel_for_test
