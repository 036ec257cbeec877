// The parallel loop: every item once, on the calling thread alone when
// asked or when the loop is short, the first failure carried back, and the
// process's thread limit.
#include "base/parallel_for.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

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

// Checks what parallel_runs promises of one call's record of (worker,
// run, item) calls and its returned runs: every item once, each run a
// contiguous range taken in increasing order by one worker, the runs
// covering the items without overlap and no more than max_item_runs.
void expect_runs_cover_items(std::size_t count, unsigned threads, std::size_t min_steal,
                             const std::vector<std::tuple<unsigned, std::size_t, std::size_t>>& calls,
                             const std::vector<ItemRun>& runs) {
  const std::string where = fmt::format("{} items, {} threads, min_steal {}", count, threads, min_steal);
  ASSERT_EQ(calls.size(), count) << where;
  ASSERT_LE(runs.size(), max_item_runs(count, threads, min_steal)) << where;
  std::vector<std::vector<std::size_t>> items(runs.size());
  std::vector<std::set<unsigned>> workers(runs.size());
  for (const auto& [worker, run, item] : calls) {
    ASSERT_LT(run, runs.size()) << where;
    ASSERT_LT(worker, std::max(threads, 1u)) << where;
    items[run].push_back(item);
    workers[run].insert(worker);
  }
  std::vector<ItemRun> by_begin = runs;
  std::sort(by_begin.begin(), by_begin.end(),
            [](const ItemRun& a, const ItemRun& b) { return a.begin < b.begin; });
  std::size_t covered = 0;
  for (const ItemRun& r : by_begin) {
    EXPECT_EQ(r.begin, covered) << where;
    covered = r.end;
  }
  EXPECT_EQ(covered, count) << where;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::vector<std::size_t> expected;
    for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) expected.push_back(i);
    EXPECT_EQ(items[r], expected) << where << ", run " << r;  // in order, each once
    EXPECT_LE(workers[r].size(), 1u) << where << ", run " << r;
  }
}

TEST(ParallelRuns, EveryItemOnceInContiguousRunsInOrder) {
  for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{997}}) {
      for (std::size_t min_steal : {std::size_t{0}, std::size_t{1}, std::size_t{16}}) {
        std::mutex mutex;
        std::vector<std::tuple<unsigned, std::size_t, std::size_t>> calls;
        const auto runs = parallel_runs(count, threads, min_steal, [&](unsigned w, std::size_t r, std::size_t i) {
          // Uneven items, so that workers finish at different times.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
          std::lock_guard lock(mutex);
          calls.emplace_back(w, r, i);
        });
        expect_runs_cover_items(count, threads, min_steal, calls, runs);
      }
    }
  }
}

// Worker 0 is held on its first item until another worker has taken items
// of a run that began inside worker 0's own: part of its run is taken
// over by the other worker instead of waiting for it.
TEST(ParallelRuns, AHeldWorkersRunIsTakenOver) {
  std::mutex mutex;
  std::condition_variable stolen_cv;
  bool stolen = false;
  std::vector<std::tuple<unsigned, std::size_t, std::size_t>> calls;
  const std::size_t count = 400;
  const auto runs = parallel_runs(count, 2, 16, [&](unsigned w, std::size_t r, std::size_t i) {
    std::unique_lock lock(mutex);
    calls.emplace_back(w, r, i);
    if (r >= 2 && i < count / 2) {
      stolen = true;
      stolen_cv.notify_all();
    }
    // Bounded, so that a failure shows as a failed expectation, not a hang.
    if (i == 0) stolen_cv.wait_for(lock, std::chrono::seconds(30), [&] { return stolen; });
  });
  EXPECT_TRUE(stolen);
  EXPECT_GT(runs.size(), 2u);
  expect_runs_cover_items(count, 2, 16, calls, runs);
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
      EXPECT_EQ(loop_threads(1000, 16),
                std::min<unsigned>(kMaxLoopThreads, static_cast<unsigned>(pinned)))
          << pinned << " processors";
    }
  }).join();
  set_loop_thread_limit(before);
}
#endif

}  // namespace
}  // namespace ofd::base::parallel_for_test
