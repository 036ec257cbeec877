// parallel_for: a loop over independent items on a few threads.
//
// Used where a conversion or a read has many independent pieces (the pages
// of a package) and each writes only its own slot, so the result is the
// same whichever thread took which item, and the same as the plain loop.
// The pool is small and bounded (the batch runs several files at once),
// started for the loop and joined before it returns; a short loop runs on
// the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/limits.h"

namespace ofd::base {

// The processors the calling thread may run on: its affinity mask's count
// where the system tells it (a process pinned to 2 of 8 cores gets 2), else
// the machine's hardware threads; at least 1. Read at each call, since the
// mask can change while the process runs.
unsigned usable_processors();

// Threads for a loop of `count` items, the calling thread included: 1 when
// `count` is below `min_parallel` or one processor is usable, else
// min(thread limit, usable processors, count).
unsigned loop_threads(std::size_t count, std::size_t min_parallel);

// The process's thread limit for loops (kMaxLoopThreads unless set), and
// setting it: 1 makes every loop serial, 0 restores kMaxLoopThreads; the
// previous limit is returned. For comparing a serial run with a parallel
// one (tests, benchmarks); loops already running keep their threads.
unsigned loop_thread_limit();
unsigned set_loop_thread_limit(unsigned limit);

// Calls `body(i)` once for each i in [0, count), on `threads` threads (the
// calling thread among them; 0 and 1 mean the calling thread alone, in
// order). Items are handed out one at a time in increasing order. When a
// call throws (std::bad_alloc), the items not yet started are skipped and
// the first exception is rethrown here once every thread has stopped.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// The items [begin, end) one run of parallel_runs() covered.
struct ItemRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Calls `body(worker, run, i)` once for each i in [0, count), in contiguous
// runs of items, each run's items in increasing order on one thread; for
// loops whose items are cheaper in sequence (a page drawn into the registry
// of the pages before it). `threads` workers (0 and 1: the calling thread
// alone, all items in one run) start with one run each, the count split
// evenly; a worker whose run is done takes the second half of the run with
// the most items left, as a run of its own, while that leaves at least
// `min_steal` items on each side, so a worker held up (by a slow item, or
// by a processor it shares) no longer holds the others up. Runs are
// numbered as they start (the first `threads` are the first runs, in item
// order) and are never more than max_item_runs(); worker numbers are below
// `threads`, and one worker calls `body` on one thread at a time. Returns
// each run's items by run number (runs that were stolen are told by their
// begin, not their number). A throw from `body` is rethrown here once
// every worker has stopped; the items not yet started are then skipped.
std::vector<ItemRun> parallel_runs(
    std::size_t count, unsigned threads, std::size_t min_steal,
    const std::function<void(unsigned worker, std::size_t run, std::size_t item)>& body);

// The most runs parallel_runs(count, threads, min_steal, ...) makes.
std::size_t max_item_runs(std::size_t count, unsigned threads, std::size_t min_steal);

}  // namespace ofd::base
