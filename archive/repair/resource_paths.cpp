/*
 * Turns a resource file's base path into the folder its new files go to and the prefix their
 * locations need. document_resource_sets pairs a loaded set with its base path; output_folder and
 * location_prefix both branch on BaseLoc, so a file stored under the first is found through the
 * second.
 */
#include "archive/repair/resource_paths.h"

#include <fmt/format.h>

#include "core/model/resource_lookup.h"

namespace ofd::archive {

std::string resource_base_path(const std::optional<std::string>& kept, std::string_view folder,
                               bool is_public, const ResourceSet& set) {
  if (kept) return *kept;
  while (folder.starts_with('/')) folder.remove_prefix(1);
  return resource_file_base(fmt::format("/{}/{}.xml", folder, is_public ? "PublicRes" : "DocumentRes"), set);
}

std::string join_folder_name(std::string_view folder, std::string_view name) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (folder.empty()) return std::string(name);
  return fmt::format("{}/{}", folder, name);
}

std::string ResourceSetRef::output_folder() const {
  std::string_view dir = base;
  const std::size_t slash = dir.rfind('/');
  // A base of "/Doc_0/DocumentRes.xml" gives "/Doc_0", so a set without BaseLoc stores into
  // "/Doc_0/Res".
  dir = slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  if (set->base_loc) return std::string(dir);
  return join_folder_name(dir, "Res");
}

std::string ResourceSetRef::location_prefix() const { return set->base_loc ? "" : "Res/"; }

std::vector<ResourceSetRef> document_resource_sets(OfdDocument& doc) {
  std::vector<ResourceSetRef> out;
  if (doc.public_res) {
    // The entry points into `doc`, so it is valid only while that optional keeps its set.
    out.push_back({&*doc.public_res, resource_base_path(doc.public_res_base, doc.folder, true, *doc.public_res),
                   true});
  }
  if (doc.document_res) {
    out.push_back({&*doc.document_res,
                   resource_base_path(doc.document_res_base, doc.folder, false, *doc.document_res), false});
  }
  return out;
}

}  // namespace ofd::archive
