// The memory figure of batch events and single-file results.
#pragma once

namespace ofd::app::detail {

// The process's resident set (its working set) in MiB: bytes / 1024 /
// 1024, a fraction; 0 when it cannot be read.
double process_memory_mb();

}  // namespace ofd::app::detail
