// The configuration backup: the whole settings and template store as one
// JSON file, and the merge of such a file back into the store.
//
// The file (UTF-8, no byte-order mark, two-space indentation, members of
// every object in byte order of their keys, no final line break):
//   {
//     "kind": "trovasket-config",
//     "settings": { key: value text, .. },
//     "templates": [ {"createdAt", "id", "name", "patch"}, .. ],
//     "version": 1
//   }
//
// An export goes to a temporary file beside the target that is renamed
// over it, so a failed export leaves whatever stood at the path before.
// An import is one transaction: templates and settings of the file are
// upserted (merged; nothing is deleted) and a failure leaves the store as it
// was. `version`, and each template's `id` and `createdAt`, are not read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/store/config_store.h"

namespace ofd::app {

inline constexpr std::string_view kConfigBackupKind = "trovasket-config";

// The backup of `store` as a JSON value (its text is what export writes).
nlohmann::json config_backup_json(ConfigStore& store);

// Errors: "序列化失败：{}", "写入失败：{}".
std::expected<void, std::string> export_config(ConfigStore& store,
                                               const std::filesystem::path& path);

struct ImportCounts {
  std::uint64_t templates = 0;  // template entries written
  std::uint64_t settings = 0;   // settings written
  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

// {"templates":..,"settings":..} in this order.
nlohmann::ordered_json import_counts_json(const ImportCounts& counts);

// Errors: "读取失败：{}", "配置文件解析失败：{}",
// "不是本工具导出的配置文件（缺少 kind 标识）", "事务开启失败：{}",
// "模板序列化失败：{}", "模板导入失败：{}", "设置导入失败：{}",
// "导入提交失败：{}".
std::expected<ImportCounts, std::string> import_config(ConfigStore& store,
                                                       const std::filesystem::path& path);

}  // namespace ofd::app
