// Where the locations of a document's resource files resolve, and where
// the repair stores the files it adds to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ofd_package.h"

namespace ofd::archive {

// The base path kept for a loaded resource file, else the one of `set`
// written as "/{folder}/PublicRes.xml" or "/{folder}/DocumentRes.xml" (the
// folder without its leading "/"), its BaseLoc joined (resource_file_base).
std::string resource_base_path(const std::optional<std::string>& kept, std::string_view folder,
                               bool is_public, const ResourceSet& set);

// "{folder}/{name}" with the folder's trailing "/" removed first; the name
// alone when the folder is then empty.
std::string join_folder_name(std::string_view folder, std::string_view name);

// One loaded resource set of the first document, with its base path.
struct ResourceSetRef {
  ResourceSet* set = nullptr;
  std::string base;
  bool is_public = false;
  // Where new files of this set go, and the prefix of their locations:
  // "{dir}/Res" and "Res/" for a file without BaseLoc, else dir (its
  // BaseLoc folder) and ""; dir is the base path up to its last "/".
  std::string output_folder() const;
  std::string location_prefix() const;
};

// PublicRes, then DocumentRes, each when loaded.
std::vector<ResourceSetRef> document_resource_sets(OfdDocument& doc);

}  // namespace ofd::archive
