#include "meta/meta_edit.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "base/utf8.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "meta/doc_info_view.h"

namespace ofd::meta {
namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A failed flush of the folder is not reported: the rename has happened and
// the new file is complete either way.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

}  // namespace

std::string edit_temp_stem(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name))
    return "trovasket";
  return name;
}

std::expected<void, std::string> replace_file_in_place(const std::string& path,
                                                       std::string_view bytes) {
  const std::string folder = folder_of(path);
  // mkstemp opens with O_CREAT | O_EXCL: it never reuses a file or follows a
  // link planted under the name.
  std::string temp = (std::filesystem::path(folder) /
                      fmt::format("{}.tmp-edit.XXXXXX", edit_temp_stem(path)))
                         .string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(fmt::format("写出失败：{}", errno_text()));

  std::string why;
  struct stat original {};
  if (::stat(path.c_str(), &original) == 0 && ::fchmod(fd, original.st_mode & 07777) != 0)
    why = errno_text();
  if (why.empty() && (!write_all(fd, bytes) || ::fsync(fd) != 0)) why = errno_text();
  if (::close(fd) != 0 && why.empty()) why = errno_text();
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("写出失败：{}", why));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = errno_text();
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("保存失败：{}", why));
  }
  sync_folder(folder);
  return {};
}

std::expected<nlohmann::ordered_json, std::string> meta_edit_file(const std::string& path,
                                                                  const MetaEditPatch& patch,
                                                                  bool include_signed) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (is_encrypted_package(*bytes)) return std::unexpected("加密文档：请先解密后再编辑元数据");
  auto package = read_package(*bytes);
  if (!package)
    return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(package.error())));
  if (read_doc_info(*package).had_signature && !include_signed)
    return std::unexpected("原文档含电子签章：保存将使签名失效。请勾选「包含已签名件」后重试");

  auto outcome = apply_metadata_patch(*package, patch_from_edit(patch));
  if (!outcome) return std::unexpected(fmt::format("补丁非法：{}", display_ofd_error(outcome.error())));

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  if (outcome->changed_members.empty() && outcome->custom_added == 0 &&
      outcome->custom_removed == 0) {
    result["changed"] = false;
    result["warnings"] = nlohmann::ordered_json::array();
    return result;
  }

  auto written = write_package(*package);
  if (!written) return std::unexpected(fmt::format("写出失败：{}", display_ofd_error(written.error())));
  const std::string_view out(reinterpret_cast<const char*>(written->data()), written->size());
  if (auto replaced = replace_file_in_place(path, out); !replaced)
    return std::unexpected(replaced.error());

  std::string names;
  for (const std::string& name : outcome->changed_members) {
    if (!names.empty()) names += "、";
    names += name;
  }
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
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
