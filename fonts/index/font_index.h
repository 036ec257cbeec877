// The application's font index: one per process, shared by the application
// state and the scan threads.
//
// It holds the last published SystemFontIndex together with what describes
// it (file count, folder list, where it came from) and what the next scan
// needs (cache file, custom folders). Each value has its own guard and is
// held only while it is copied or replaced, so readers never wait for a
// scan. `ready` turns true with the first publication and stays true; it is
// written after everything it vouches for, so a reader that sees it true
// finds a published index.
//
// Scans may overlap (a rescan while a scan runs). Each scan takes a number
// when it is requested; a scan's result is published, and its cache file put
// in place, only while no later-requested scan has done so already, so an
// old scan that finishes late never replaces a newer result.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/index/event_sink.h"
#include "fonts/index/system_font_index.h"

namespace ofd::fonts {

// What font_status reports.
struct FontStatus {
  bool ready = false;                    // an index has been published
  std::uint64_t indexed_files = 0;       // files of the published index
  std::vector<std::string> dirs;         // folders of the published scan, in scan order
  std::vector<std::string> custom_dirs;  // the custom folders as last set
  std::string source = "none";           // "none", "cache" or "scan"
  friend bool operator==(const FontStatus&, const FontStatus&) = default;
};

// {"ready":..,"indexedFiles":..,"dirs":[..],"customDirs":[..],"source":..}
// with the members in this order.
nlohmann::ordered_json font_status_json(const FontStatus& status);

class FontIndex {
 public:
  FontIndex() = default;
  FontIndex(const FontIndex&) = delete;
  FontIndex& operator=(const FontIndex&) = delete;

  std::optional<std::filesystem::path> cache_path() const;
  void set_cache_path(std::filesystem::path path);
  std::vector<std::string> custom_dirs() const;
  void set_custom_dirs(std::vector<std::string> dirs);
  std::shared_ptr<const SystemFontIndex> current() const;
  FontStatus status() const;

  // A new scan number, larger than every one handed out before.
  std::uint64_t next_scan_number() { return ++scans_requested_; }

  // Runs `commit` (a rename of the scan's cache file into place) unless a
  // later scan has already committed its cache file; true when it ran.
  template <typename Commit>
  bool commit_cache(std::uint64_t scan, Commit&& commit) {
    std::lock_guard lock(commit_mutex_);
    if (scan <= newest_cache_scan_) return false;
    newest_cache_scan_ = scan;
    commit();
    return true;
  }

  // Stores a scan's result unless a later scan has published already, and
  // then, still in publication order, emits "fonts-ready" to `events`. False
  // when the result was dropped as outdated.
  bool publish(std::uint64_t scan, SystemFontIndex index, const std::vector<std::string>& dirs,
               std::string_view source, const FontEventHandle& events);

 private:
  mutable std::shared_mutex cache_path_mutex_;
  std::optional<std::filesystem::path> cache_path_;
  mutable std::shared_mutex index_mutex_;
  std::shared_ptr<const SystemFontIndex> index_;
  std::atomic<std::uint64_t> indexed_files_{0};
  mutable std::shared_mutex dirs_mutex_;
  std::vector<std::string> dirs_;
  mutable std::shared_mutex custom_dirs_mutex_;
  std::vector<std::string> custom_dirs_;
  mutable std::shared_mutex source_mutex_;
  std::string source_ = "none";
  std::atomic<bool> ready_{false};

  // Ordering of overlapping scans. The commit mutex is taken before any of
  // the value guards above, never after, and is not taken by readers.
  std::atomic<std::uint64_t> scans_requested_{0};
  std::mutex commit_mutex_;
  std::uint64_t newest_cache_scan_ = 0;
  std::uint64_t newest_published_scan_ = 0;
};

// A new index with every value at its start: not ready, source "none", no
// cache file, no index, no folders.
std::shared_ptr<FontIndex> new_font_index();

// Replaces the custom folders (kept unchanged; trimmed when a scan collects
// them). Starts no scan.
void set_custom_font_dirs(FontIndex& index, std::vector<std::string> dirs);
std::vector<std::string> custom_font_dirs(const FontIndex& index);

// Sets the cache file; the file need not exist.
void set_font_cache_path(FontIndex& index, std::filesystem::path path);

// The published SystemFontIndex, or null before the first publication. The
// handle stays valid when a later scan publishes.
std::shared_ptr<const SystemFontIndex> current_font_index(const FontIndex& index);

FontStatus font_status(const FontIndex& index);

// The folder list of one scan: the system folders as text (ill-formed
// sequences replaced by U+FFFD), then each custom folder trimmed of white
// space, unless it is then empty or equal in text to a folder already listed.
std::vector<std::string> collect_font_dirs(const FontIndex& index);

// Publishes the result of scan `scan` (see FontIndex::publish), source
// "cache" or "scan".
bool publish_font_index(FontIndex& index, const FontEventHandle& events, std::uint64_t scan,
                        SystemFontIndex result, const std::vector<std::string>& dirs,
                        std::string_view source);

}  // namespace ofd::fonts
