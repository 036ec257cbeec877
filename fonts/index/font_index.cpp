// The application font index: guarded values, status and publication.
//
// Every guard is held just long enough to copy or replace its one value.
// Publication is the one place that takes more: the commit mutex orders
// overlapping scans and is held while the value guards are taken one after
// the other, and while the event goes out, so the front end sees events in
// the order the values were stored.
#include "fonts/index/font_index.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/utf8.h"
#include "fonts/index/detail/text.h"
#include "fonts/index/font_dirs.h"

namespace ofd::fonts {

// Keeps the published index with its description and the settings the next scan reads. Setters and
// getters copy or replace one value each, while publish replaces the whole published set in one
// fixed order and then announces it. The free functions mostly forward to the class;
// collect_font_dirs also merges the system folders with the custom ones to give a scan its folder
// list.
nlohmann::ordered_json font_status_json(const FontStatus& s) {
  nlohmann::ordered_json j;
  j["ready"] = s.ready;
  j["indexedFiles"] = s.indexed_files;
  j["dirs"] = s.dirs;
  j["customDirs"] = s.custom_dirs;
  j["source"] = s.source;
  return j;
}

std::optional<std::filesystem::path> FontIndex::cache_path() const {
  std::shared_lock lock(cache_path_mutex_);
  return cache_path_;
}

void FontIndex::set_cache_path(std::filesystem::path path) {
  std::unique_lock lock(cache_path_mutex_);
  cache_path_ = std::move(path);
}

std::vector<std::string> FontIndex::custom_dirs() const {
  std::shared_lock lock(custom_dirs_mutex_);
  return custom_dirs_;
}

void FontIndex::set_custom_dirs(std::vector<std::string> dirs) {
  std::unique_lock lock(custom_dirs_mutex_);
  custom_dirs_ = std::move(dirs);
}

// Only the pointer is copied under the guard. The caller's reference keeps that index alive after
// publish swaps in another.
std::shared_ptr<const SystemFontIndex> FontIndex::current() const {
  std::shared_lock lock(index_mutex_);
  return index_;
}

FontStatus FontIndex::status() const {
  FontStatus s;
  // Read first because publish stores it last: if it is true, the values read below come from the
  // first publication or a later one. The guards are taken in turn, so a publication running
  // meanwhile can still mix old and new values.
  s.ready = ready_.load();
  s.indexed_files = indexed_files_.load();
  {
    std::shared_lock lock(dirs_mutex_);
    s.dirs = dirs_;
  }
  {
    std::shared_lock lock(custom_dirs_mutex_);
    s.custom_dirs = custom_dirs_;
  }
  {
    std::shared_lock lock(source_mutex_);
    s.source = source_;
  }
  return s;
}

bool FontIndex::publish(std::uint64_t scan, SystemFontIndex index,
                        const std::vector<std::string>& dirs, std::string_view source,
                        const FontEventHandle& events) {
  std::lock_guard order(commit_mutex_);
  // Scan numbers start at 1, so the first one passes against the initial 0. If scan 2 publishes
  // before scan 1, then 1 <= 2 and the late result is dropped; a number used twice is dropped too.
  if (scan <= newest_published_scan_) return false;
  newest_published_scan_ = scan;

  // Counted before the move below empties the index.
  const std::uint64_t count = index.files.size();
  auto shared = std::make_shared<const SystemFontIndex>(std::move(index));
  {
    std::unique_lock lock(index_mutex_);
    // The swap leaves the old index in shared, so freeing a large one does not keep readers
    // waiting.
    index_.swap(shared);
  }
  shared.reset();  // the previous index, outside the guard
  {
    std::unique_lock lock(dirs_mutex_);
    dirs_ = dirs;
  }
  {
    std::unique_lock lock(source_mutex_);
    source_ = source;
  }
  indexed_files_.store(count);
  ready_.store(true);

  if (events) {
    nlohmann::ordered_json payload;
    payload["ready"] = true;
    payload["indexedFiles"] = count;
    payload["dirs"] = dirs;
    try {
      // Runs with commit_mutex_ held, so a sink must not call publish or commit_cache on the same
      // thread. No value guard is held, so reading status is possible. A throw is only logged, as
      // the values are already stored.
      events->emit(kFontsReadyEvent, payload);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fonts-ready event not delivered: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "fonts-ready event not delivered\n");
    }
  }
  return true;
}

std::shared_ptr<FontIndex> new_font_index() {
  return std::make_shared<FontIndex>();
}

void set_custom_font_dirs(FontIndex& index, std::vector<std::string> dirs) {
  index.set_custom_dirs(std::move(dirs));
}

std::vector<std::string> custom_font_dirs(const FontIndex& index) {
  return index.custom_dirs();
}

void set_font_cache_path(FontIndex& index, std::filesystem::path path) {
  index.set_cache_path(std::move(path));
}

std::shared_ptr<const SystemFontIndex> current_font_index(const FontIndex& index) {
  return index.current();
}

FontStatus font_status(const FontIndex& index) {
  return index.status();
}

std::vector<std::string> collect_font_dirs(const FontIndex& index) {
  std::vector<std::string> out;
  for (const auto& dir : system_font_dirs()) out.push_back(detail::path_text(dir));
  for (const std::string& custom : index.custom_dirs()) {
    const std::string_view trimmed = base::trim_unicode_space(custom);
    // Compares plain text, unlike push_unique_dir: a custom "/a/" is kept beside "/a".
    if (trimmed.empty() || std::ranges::find(out, trimmed) != out.end()) continue;
    out.emplace_back(trimmed);
  }
  return out;
}

bool publish_font_index(FontIndex& index, const FontEventHandle& events, std::uint64_t scan,
                        SystemFontIndex result, const std::vector<std::string>& dirs,
                        std::string_view source) {
  return index.publish(scan, std::move(result), dirs, source, events);
}

}  // namespace ofd::fonts
