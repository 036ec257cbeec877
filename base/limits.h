// Limits of the shared helpers, each with its reason.
#pragma once

namespace ofd::base {

// The most threads a parallel loop uses, the calling thread included. The
// batch runs several files at once, each of which may run a loop, so one
// loop takes a few cores, not the machine: four keep a page loop busy
// without crowding the other files' work.
inline constexpr unsigned kMaxLoopThreads = 4;

}  // namespace ofd::base
