/*
 * Turns a path into a sorted listing of one folder and that listing into JSON. list_folder makes
 * the path absolute and normal first, then sorts its entries into folders and files. Failures
 * before the first entry come back as a message that quotes the path tried.
 */
#include "app/shell/folder_listing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/limits.h"
#include "base/utf8.h"

namespace ofd::app {

std::expected<FolderListing, std::string> list_folder(const std::string& path) {
  namespace fs = std::filesystem;
  std::string start = path;
  if (start.empty()) {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME falls back to the root.
    start = home && *home == '/' ? home : "/";
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(start, ec).lexically_normal();
  auto failed = [&](const std::error_code& why) {
    return std::unexpected(
        fmt::format(fmt::runtime(kBrowseFailed), base::utf8_lossy(start), why.message()));
  };
  if (ec) return failed(ec);
  fs::directory_iterator it(absolute, ec);
  if (ec) return failed(ec);

  FolderListing listing;
  // Normalizing "/a/b/../c/" gives "/a/c/"; with the slash left on, parent_path() would return
  // "/a/c" instead of "/a".
  std::string text = absolute.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  listing.path = text;
  if (text != "/") listing.parent = fs::path(text).parent_path().native();
  std::size_t seen = 0;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().native();
    // Past the cap the loop still runs, only to count the rest.
    if (++seen > limits::kBrowseEntries || !base::is_valid_utf8(name)) {
      ++listing.unlisted;
      continue;
    }
    std::error_code kind_ec;
    (fs::is_directory(it->path(), kind_ec) ? listing.folders : listing.files).push_back(name);
  }
  std::sort(listing.folders.begin(), listing.folders.end());
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

nlohmann::ordered_json folder_listing_json(const FolderListing& listing) {
  nlohmann::ordered_json json;
  json["path"] = listing.path;
  json["parent"] = listing.parent;
  json["folders"] = listing.folders;
  json["files"] = listing.files;
  json["unlisted"] = listing.unlisted;
  return json;
}

}  // namespace ofd::app
