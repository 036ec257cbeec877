// The settings and template store: one SQLite database "config.db" in the
// data folder, holding the user's settings (text under text keys) and the
// metadata templates (named JSON patches).
//
// Tables, created when missing every time the store opens (no schema
// version, no migration):
//   meta_templates(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL
//                  UNIQUE, patch_json TEXT NOT NULL, created_at TEXT NOT NULL
//                  DEFAULT local datetime)
//   settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)
//
// One connection for the life of the process, opened without SQLite's own
// per-connection mutex: the store's lock serialises every use. Each
// operation holds the lock for its whole length and is one statement in
// SQLite's automatic transaction; a Transaction holds the lock from its
// begin to its commit or rollback, which is how the configuration import
// makes its writes all-or-nothing.
//
// Reads never fail: a missing row, an unreadable row or a database error
// gives none, a shorter map or a shorter list. Writes return the texts
// below with the database's own message in place of "{}":
//   "设置保存失败：{}", "模板名不能为空", "模板序列化失败：{}",
//   "模板保存失败：{}", "模板删除失败：{}".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace ofd::app {

// One template as the store lists it. As JSON for the front end:
// {"id":..,"name":..,"patch":..,"createdAt":..} in this order.
struct TemplateRecord {
  std::int64_t id = 0;
  std::string name;
  nlohmann::json patch;    // patch_json parsed; null when it does not parse
  std::string created_at;  // "YYYY-MM-DD HH:MM:SS", local time, as stored
  friend bool operator==(const TemplateRecord&, const TemplateRecord&) = default;
};

nlohmann::ordered_json template_record_json(const TemplateRecord& record);

class ConfigStore {
 public:
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;
  ~ConfigStore();

  std::optional<std::string> get_setting(std::string_view key);
  // Inserts the key or replaces its value.
  std::expected<void, std::string> set_setting(std::string_view key, std::string_view value);
  // Every setting, ordered by key in byte order.
  std::map<std::string, std::string> all_settings();

  // In ascending id.
  std::vector<TemplateRecord> list_templates();
  // Stores `patch` under the trimmed name: a new name gets a new row (ids of
  // deleted rows are never reused), an existing name keeps its id and
  // creation time and takes the new patch. The id of the row holding the
  // name.
  std::expected<std::int64_t, std::string> save_template(std::string_view name,
                                                         const nlohmann::json& patch);
  // Succeeds also when no row has the id.
  std::expected<void, std::string> delete_template(std::int64_t id);

  // Writes under one lock and one transaction. Destroying a Transaction
  // that was not committed rolls it back. Errors are the database's own
  // message, for the caller to put into its own text.
  class Transaction {
   public:
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    std::expected<void, std::string> upsert_template(std::string_view name,
                                                     std::string_view patch_json);
    std::expected<void, std::string> upsert_setting(std::string_view key, std::string_view value);
    std::expected<void, std::string> commit();

   private:
    friend class ConfigStore;
    Transaction(std::unique_lock<std::mutex> lock, sqlite3* db)
        : lock_(std::move(lock)), db_(db) {}
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_ = nullptr;
    bool open_ = true;
  };

  // Takes the lock and begins a deferred transaction.
  std::expected<Transaction, std::string> begin_transaction();

 private:
  friend std::expected<std::unique_ptr<ConfigStore>, std::string> open_config_store(
      const std::filesystem::path& folder);
  explicit ConfigStore(sqlite3* db) : db_(db) {}

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Creates `folder` with its parents, opens or creates "config.db" in it and
// creates the tables when missing. Errors: "配置目录创建失败：{}",
// "配置库打开失败：{}" (also for a path that is not UTF-8 text),
// "配置表初始化失败：{}".
std::expected<std::unique_ptr<ConfigStore>, std::string> open_config_store(
    const std::filesystem::path& folder);

// The store's file name inside its folder.
inline constexpr std::string_view kConfigDbFileName = "config.db";

}  // namespace ofd::app
