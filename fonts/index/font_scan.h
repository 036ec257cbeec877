// Background scans of the application font index.
//
// A scan runs on a detached thread of its own that holds a reference to the
// FontIndex and the event handle: it collects the folder list, reuses the
// cache file when it is still valid (source "cache") or scans the folders,
// writes the cache and publishes (source "scan"), and emits "fonts-ready".
// Nothing waits for a scan and nothing stops one; scans requested while one
// runs run beside it, and only the result of the most recently requested
// scan that has finished is kept (font_index.h).
//
// A thread that cannot be started does not stop the program: the index
// keeps what it has (not ready, if nothing was published before) and the
// failure is written to standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts/index/event_sink.h"
#include "fonts/index/font_index.h"

namespace ofd::fonts {

// The start-up hook: starts the first scan. False when no thread could be
// started.
bool spawn_font_scan(const std::shared_ptr<FontIndex>& index, FontEventHandle events);

// Replaces the custom folders with `dirs`, unchanged, then starts a scan as
// spawn_font_scan does. The published status stays until that scan
// publishes.
bool rescan_fonts(const std::shared_ptr<FontIndex>& index, FontEventHandle events,
                  std::vector<std::string> dirs);

// The body of a scan thread, for scan number `scan`.
void font_index_worker_main(const std::shared_ptr<FontIndex>& index, const FontEventHandle& events,
                            std::uint64_t scan);

namespace detail {

// Starts `body` on a new detached thread; throws std::system_error when the
// platform refuses. Replaceable so that tests can make the start fail.
using ThreadStarter = std::function<void(std::function<void()> body)>;
void set_scan_thread_starter(ThreadStarter starter);

}  // namespace detail

}  // namespace ofd::fonts
