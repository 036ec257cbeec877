// What the page's own file chooser sees of a folder when no native dialog
// can be shown (the loopback bridge): the names of its folders and files,
// never their contents.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofd::app {

struct FolderListing {
  std::string path;                  // absolute, without "." and ".." components
  std::string parent;                // empty at the root
  std::vector<std::string> folders;  // sorted by byte value
  std::vector<std::string> files;    // sorted by byte value
  // Entries left out: names that are not UTF-8 (they cannot travel as
  // text) and, past limits::kBrowseEntries, the rest.
  std::size_t unlisted = 0;
};

// Lists `path` (an empty path: the home folder, else the root). A link is
// listed as what it points to (a broken one as a file). Fails with
// kBrowseFailed for a path that is no readable folder.
std::expected<FolderListing, std::string> list_folder(const std::string& path);

// {"path", "parent", "folders", "files", "unlisted"}.
nlohmann::ordered_json folder_listing_json(const FolderListing& listing);

inline constexpr std::string_view kBrowseFailed = "无法打开文件夹：{}（{}）";

}  // namespace ofd::app
