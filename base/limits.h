// Limits of the shared helpers, each with its reason.
#pragma once

#include <cstddef>

namespace ofd::base {

// The most threads a parallel loop uses, the calling thread included. The
// batch runs several files at once, each of which may run a loop, so one
// loop takes a few cores, not the machine: four keep a page loop busy
// without crowding the other files' work.
inline constexpr unsigned kMaxLoopThreads = 4;

// Files mapped at once under the SIGBUS guard (mapped_file.h): the guard's
// signal handler looks a fault up in a table of this many regions, without
// a lock. The process maps a fallback font or two; past the count
// map_file refuses and the caller reads the file instead.
inline constexpr std::size_t kMaxGuardedMappings = 64;

}  // namespace ofd::base
