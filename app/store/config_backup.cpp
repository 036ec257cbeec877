// Configuration export and import.
//
// nlohmann::json keeps object members in a std::map, whose order is byte
// order of the keys at every level, and dump(2) writes exactly the layout
// of the backup file; so the export is the store's content put into such a
// value. The import checks the kind before it touches the store, then runs
// every write inside one store transaction.
#include "app/store/config_backup.h"

#include <fmt/format.h>

#include "app/detail/json_text.h"
#include "app/limits.h"
#include "base/read_file.h"
#include "base/replace_file.h"
#include "base/utf8.h"

namespace ofd::app {
namespace {

// Checks the encoding before any parsing, so bytes that are not UTF-8 get their own message and
// not a JSON syntax error.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  auto read = base::read_file(path, limits::kConfigBackupBytes);
  if (!read) return std::unexpected(std::move(read.error()));
  std::string bytes(read->begin(), read->end());
  if (!base::is_valid_utf8(bytes))
    return std::unexpected(std::string("文件内容不是有效的 UTF-8 文本"));
  return bytes;
}

std::expected<nlohmann::json, std::string> parse_backup(std::string_view text) {
  // The JSON reader would skip a byte-order mark silently; the backup file
  // never has one, so a file that starts with it is not ours as written.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("第 1 行第 1 列：文件以字节顺序标记开头，不是 JSON 值"));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(detail::json_error_text(e));
  }
}

// Each test guards the next: get_ref() throws on a value that is not a string. The "version"
// member is not looked at, so a file with another version, or with none, passes.
bool has_our_kind(const nlohmann::json& root) {
  if (!root.is_object()) return false;
  const auto kind = root.find("kind");
  return kind != root.end() && kind->is_string() &&
         kind->get_ref<const std::string&>() == kConfigBackupKind;
}

// Writes one template per entry with a usable name. Of {"name": " A "}, {"name": " "} and the
// number 5, only the first is written, under the name "A", and the count is 1. Entries passed over
// are no error, but a failed write ends the loop at once and leaves the rollback to
// import_config().
std::expected<void, std::string> import_templates(ConfigStore::Transaction& tx,
                                                  const nlohmann::json& templates,
                                                  ImportCounts& counts) {
  for (const nlohmann::json& entry : templates) {
    std::string_view name;
    if (entry.is_object()) {
      const auto member = entry.find("name");
      // The view points into the string held by the entry, and trimming only narrows it, so the
      // parsed document must stay unchanged until the upsert is done.
      if (member != entry.end() && member->is_string())
        name = member->get_ref<const std::string&>();
    }
    name = base::trim_unicode_space(name);
    if (name.empty()) continue;
    nlohmann::json patch;
    // A name that is not empty can only come from an object, so find() is looking through members
    // here. Without a "patch" member the value stays null and the template is stored with the text
    // "null".
    if (const auto member = entry.find("patch"); member != entry.end()) patch = *member;
    auto patch_json = detail::compact_json(patch);
    if (!patch_json) return std::unexpected(fmt::format("模板序列化失败：{}", patch_json.error()));
    if (auto done = tx.upsert_template(name, *patch_json); !done)
      return std::unexpected(fmt::format("模板导入失败：{}", done.error()));
    // Counts successful writes, not distinct names: two entries with the same name add two.
    ++counts.templates;
  }
  return {};
}

std::expected<void, std::string> import_settings(ConfigStore::Transaction& tx,
                                                 const nlohmann::json& settings,
                                                 ImportCounts& counts) {
  for (const auto& [key, value] : settings.items()) {
    std::string text;
    // A string is stored as its bare text, without JSON quotes, and other values as compact JSON.
    // So the array ["/a"] and a string holding that same text end up as the same setting.
    if (value.is_string()) {
      text = value.get<std::string>();
    } else {
      auto compact = detail::compact_json(value);
      if (!compact) return std::unexpected(fmt::format("设置导入失败：{}", compact.error()));
      text = std::move(*compact);
    }
    if (auto done = tx.upsert_setting(key, text); !done)
      return std::unexpected(fmt::format("设置导入失败：{}", done.error()));
    ++counts.settings;
  }
  return {};
}

}  // namespace

// Starts from an explicit array and object so that an empty store gives [] and {}; a default value
// would be null, which the import passes over. "createdAt" and "id" are written for each template,
// but import_templates() reads back just "name" and "patch".
nlohmann::json config_backup_json(ConfigStore& store) {
  nlohmann::json templates = nlohmann::json::array();
  for (const TemplateRecord& t : store.list_templates()) {
    templates.push_back(
        {{"createdAt", t.created_at}, {"id", t.id}, {"name", t.name}, {"patch", t.patch}});
  }
  nlohmann::json settings = nlohmann::json::object();
  for (const auto& [key, value] : store.all_settings()) settings[key] = value;
  return {{"kind", kConfigBackupKind},
          {"settings", std::move(settings)},
          {"templates", std::move(templates)},
          {"version", 1}};
}

std::expected<void, std::string> export_config(ConfigStore& store,
                                               const std::filesystem::path& path) {
  std::string text;
  try {
    // dump() throws when a string is not valid UTF-8. The whole text is built before
    // replace_file() is called, so such a failure leaves a file already at the path untouched.
    text = config_backup_json(store).dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(fmt::format("序列化失败：{}", detail::json_error_text(e)));
  }
  if (auto written = base::replace_file(path, text, base::kOwnerOnly); !written)
    return std::unexpected(fmt::format("写入失败：{}", written.error().reason));
  return {};
}

// The ordered type keeps "templates" ahead of "settings"; the plain json type would sort them the
// other way round.
nlohmann::ordered_json import_counts_json(const ImportCounts& counts) {
  nlohmann::ordered_json j;
  j["templates"] = counts.templates;
  j["settings"] = counts.settings;
  return j;
}

// Sections are optional: one that is missing or has the wrong type is skipped, not refused. A file
// holding just the right "kind" therefore commits an empty transaction and returns 0 and 0.
// Templates and settings share the transaction, so a setting that fails also undoes the templates
// written before it.
std::expected<ImportCounts, std::string> import_config(ConfigStore& store,
                                                       const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(fmt::format("读取失败：{}", text.error()));
  auto root = parse_backup(*text);
  if (!root) return std::unexpected(fmt::format("配置文件解析失败：{}", root.error()));
  if (!has_our_kind(*root))
    return std::unexpected(std::string("不是本工具导出的配置文件（缺少 kind 标识）"));

  auto tx = store.begin_transaction();
  if (!tx) return std::unexpected(fmt::format("事务开启失败：{}", tx.error()));
  ImportCounts counts;
  // Any return before the commit drops `tx`, which rolls everything back.
  if (const auto t = root->find("templates"); t != root->end() && t->is_array()) {
    if (auto done = import_templates(*tx, *t, counts); !done) return std::unexpected(done.error());
  }
  if (const auto s = root->find("settings"); s != root->end() && s->is_object()) {
    if (auto done = import_settings(*tx, *s, counts); !done) return std::unexpected(done.error());
  }
  // The counts go back only after the commit succeeds, because until then they describe writes
  // that can still be rolled back.
  if (auto done = tx->commit(); !done)
    return std::unexpected(fmt::format("导入提交失败：{}", done.error()));
  return counts;
}

}  // namespace ofd::app
