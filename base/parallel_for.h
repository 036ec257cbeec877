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

}  // namespace ofd::base
