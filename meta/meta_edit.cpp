/*
 * Changes one document's metadata on disk in a single pass: read the whole file, parse it, apply
 * the patch to the package in memory, serialize the package, then swap the file for the new bytes.
 * Unreadable, encrypted, unparsable or signed input and a bad patch are all refused before
 * serialization, so the file is replaced only once the complete new content exists.
 */
#include "meta/meta_edit.h"

#include <filesystem>

#include <fmt/format.h>

#include "base/replace_file.h"
#include "base/utf8.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "meta/doc_info_view.h"

namespace ofd::meta {

// A path ending in a slash has an empty file name and takes the fallback, while "a/b.ofd" gives
// "b.ofd".
std::string edit_temp_stem(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name))
    return "trovasket";
  return name;
}

std::expected<void, std::string> replace_file_in_place(const std::string& path,
                                                       std::string_view bytes) {
  // The edited file keeps its permission bits.
  auto replaced = base::replace_file(path, bytes, base::permissions_of(path, base::kDocumentPermissions),
                                     edit_temp_stem(path) + ".tmp-edit");
  if (replaced) return {};
  const char* what = replaced.error().stage == base::ReplaceError::Stage::Write ? "写出失败" : "保存失败";
  return std::unexpected(fmt::format("{}：{}", what, replaced.error().reason));
}

std::expected<nlohmann::ordered_json, std::string> meta_edit_file(const std::string& path,
                                                                  const MetaEditPatch& patch,
                                                                  bool include_signed) {
  auto bytes = read_document_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  // Tested on the raw bytes before parsing, so the user is told to decrypt instead of getting a
  // general open error.
  if (is_encrypted_package(*bytes)) return std::unexpected("加密文档：请先解密后再编辑元数据");
  auto package = read_package(*bytes);
  if (!package)
    return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(package.error())));
  if (read_doc_info(*package).had_signature && !include_signed)
    return std::unexpected("原文档含电子签章：保存将使签名失效。请勾选「包含已签名件」后重试");

  auto outcome = apply_metadata_patch(*package, patch_from_edit(patch));
  if (!outcome) return std::unexpected(fmt::format("补丁非法：{}", display_ofd_error(outcome.error())));

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  // A custom value that changed under an old key leaves both counts at 0, but is still seen here
  // through "CustomDatas" in changed_members.
  if (outcome->changed_members.empty() && outcome->custom_added == 0 &&
      outcome->custom_removed == 0) {
    result["changed"] = false;
    result["warnings"] = nlohmann::ordered_json::array();
    return result;
  }

  auto written = write_package(*package);
  if (!written) return std::unexpected(fmt::format("写出失败：{}", display_ofd_error(written.error())));
  // A view into `written`, which must stay alive until the replacement is done.
  const std::string_view out(reinterpret_cast<const char*>(written->data()), written->size());
  if (auto replaced = replace_file_in_place(path, out); !replaced)
    return std::unexpected(replaced.error());

  std::string names;
  for (const std::string& name : outcome->changed_members) {
    if (!names.empty()) names += "、";
    names += name;
  }
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  // With ModDate and CustomDatas changed the text reads "变更 2 项：ModDate、CustomDatas".
  warnings.push_back(fmt::format("变更 {} 项：{}", outcome->changed_members.size(), names));
  if (outcome->had_signature)
    warnings.push_back("原文档含电子签章：修改后既有签名已失效，如需保持有效请重新签名");
  if (outcome->doc_count > 1)
    warnings.push_back(fmt::format("多文档包（{} 个）：仅更新了首个文档的元数据", outcome->doc_count));
  result["changed"] = true;
  result["warnings"] = std::move(warnings);
  return result;
}

}  // namespace ofd::meta
