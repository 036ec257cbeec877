/*
 * Gathers the paths that suit a mode from named files and folders. collect_files tests named files
 * itself and sends folders through Walk, whose result set, visited folders and entry count are
 * shared by all the named paths; the set gives the sorting and drops equal texts.
 */
#include "app/batch/file_collection.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

#include "app/job/job_mode.h"
#include "app/limits.h"
#include "base/ascii.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;

struct Walk {
  std::string_view extension;
  std::set<std::string> found;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::size_t entries = 0;

  // A folder's identity, once; false when it was seen already or cannot be
  // read.
  bool first_visit(const fs::path& folder) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) return false;
    return visited.insert({st.st_dev, st.st_ino}).second;
  }

  void folder(const fs::path& path, int level) {
    // The level is tested first, so a folder out of depth is not marked as visited and can still
    // be read by a shorter way.
    if (level >= kCollectDepthLimit || !first_visit(path)) return;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      // Counts files and folders alike, matching or not; once over the limit the count stays
      // there, so each enclosing folder also stops at its next entry.
      if (++entries > limits::kCollectEntries) return;
      const fs::path entry = it->path();
      std::error_code stat_ec;
      // stat_ec is kept apart from ec, so that one unreadable entry does not end the loop, which
      // stops on ec.
      if (fs::is_directory(entry, stat_ec)) {  // follows links
        folder(entry, level + 1);
        continue;
      }
      if (has_extension(entry.filename().native(), extension)) found.insert(entry.native());
    }
  }
};

}  // namespace

std::optional<std::string_view> collect_extension(std::string_view mode) {
  const std::optional<JobMode> job_mode = job_mode_from_name(mode);
  if (!job_mode) return std::nullopt;
  return *job_mode == JobMode::Pdf2Ofd ? "pdf" : "ofd";
}

bool has_extension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return base::equals_ascii_nocase(name.substr(dot + 1), extension);
}

std::vector<std::string> collect_files(const std::vector<std::string>& paths, std::string_view mode) {
  const auto extension = collect_extension(mode);
  if (!extension) return {};
  Walk walk{*extension};
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);  // follows links
    if (ec) continue;
    if (fs::is_directory(status)) {
      walk.folder(path, 0);
    } else if (fs::is_regular_file(status) && has_extension(fs::path(path).filename().native(), *extension)) {
      // Naming d and d/a.ofd gives one entry, while ./d/a.ofd is another text and adds a second.
      walk.found.insert(path);
    }
  }
  return {walk.found.begin(), walk.found.end()};
}

}  // namespace ofd::app
