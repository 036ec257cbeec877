// Scan threads of the application font index.
#include "fonts/index/font_scan.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "fonts/index/font_cache.h"

namespace ofd::fonts {
namespace {

// Starts scan threads and holds the body they run. A request takes a scan number, copies the
// current thread starter and hands it a closure that calls font_index_worker_main. The worker
// collects folders, then publishes either the cached index or a freshly built one under that
// number.
void start_detached(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

std::mutex& starter_mutex() {
  static std::mutex m;
  return m;
}

// Read or replace the returned object only with starter_mutex() held.
detail::ThreadStarter& starter() {
  static detail::ThreadStarter s = start_detached;
  return s;
}

bool start_scan(const std::shared_ptr<FontIndex>& index, FontEventHandle events) {
  // Numbered on the requesting thread, so scans rank by request and not by which thread happens to
  // run first.
  const std::uint64_t scan = index->next_scan_number();
  detail::ThreadStarter start;
  {
    std::lock_guard lock(starter_mutex());
    // Copied so that the starter itself runs without the lock.
    start = starter();
  }
  try {
    // The closure owns its copy of the shared pointer, so the index outlives the caller's
    // reference.
    start(
        [index, events = std::move(events), scan] { font_index_worker_main(index, events, scan); });
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font index: cannot start a scan thread: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "font index: cannot start a scan thread\n");
  }
  return false;
}

}  // namespace

void detail::set_scan_thread_starter(ThreadStarter s) {
  std::lock_guard lock(starter_mutex());
  // An empty starter restores the default one.
  starter() = s ? std::move(s) : ThreadStarter(start_detached);
}

bool spawn_font_scan(const std::shared_ptr<FontIndex>& index, FontEventHandle events) {
  return start_scan(index, std::move(events));
}

bool rescan_fonts(const std::shared_ptr<FontIndex>& index, FontEventHandle events,
                  std::vector<std::string> dirs) {
  // Must come before the start, because the worker reads the custom folders as soon as it runs.
  set_custom_font_dirs(*index, std::move(dirs));
  return start_scan(index, std::move(events));
}

void font_index_worker_main(const std::shared_ptr<FontIndex>& index, const FontEventHandle& events,
                            std::uint64_t scan) {
  // Nothing may escape a detached thread: it would end the process.
  try {
    const std::vector<std::string> dirs = collect_font_dirs(*index);
    if (auto cached = load_font_cache(*index, dirs)) {
      publish_font_index(*index, events, scan, std::move(*cached), dirs, "cache");
      return;
    }
    const std::vector<std::filesystem::path> folders(dirs.begin(), dirs.end());
    SystemFontIndex built = build_system_font_index(folders);
    // Saved before publishing, since the next call moves the index away.
    save_font_cache(*index, dirs, built, scan);
    publish_font_index(*index, events, scan, std::move(built), dirs, "scan");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font index: scan failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "font index: scan failed\n");
  }
}

}  // namespace ofd::fonts
