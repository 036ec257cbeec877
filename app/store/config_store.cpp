// The settings and template store over SQLite's C API.
//
// Every statement is a constant text with numbered parameters. The id of a
// template after its upsert is read back by name under the same lock: the
// upsert's own "last insert id" is stale after an overwrite.
#include "app/store/config_store.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/detail/json_text.h"
#include "app/store/detail/sqlite_statement.h"
#include "base/utf8.h"

namespace ofd::app {
namespace {

using store_detail::Statement;

// IF NOT EXISTS lets this script run on every open. It also means a column added here would not
// reach a database that already has the table. The PRIMARY KEY on key and the UNIQUE on name are
// what the ON CONFLICT clauses below rely on; without them the upserts would not prepare.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    patch_json TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);)";

constexpr std::string_view kSelectSetting = "SELECT value FROM settings WHERE key = ?1";
// excluded.value is the value the insert tried to store.
constexpr std::string_view kUpsertSetting =
    "INSERT INTO settings(key, value) VALUES(?1, ?2)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kSelectSettings = "SELECT key, value FROM settings";
// list_templates reads these columns by position, 0 to 3, so their order must match the reads
// there.
constexpr std::string_view kSelectTemplates =
    "SELECT id, name, patch_json, created_at FROM meta_templates ORDER BY id";
// Only patch_json is set on a conflict, so saving the name "A" twice leaves one row with its first
// id and created_at. INSERT OR REPLACE would delete the row and insert a new one with a new id.
constexpr std::string_view kUpsertTemplate =
    "INSERT INTO meta_templates(name, patch_json) VALUES(?1, ?2)\n"
    "ON CONFLICT(name) DO UPDATE SET patch_json = excluded.patch_json";
constexpr std::string_view kSelectTemplateId = "SELECT id FROM meta_templates WHERE name = ?1";
constexpr std::string_view kDeleteTemplate = "DELETE FROM meta_templates WHERE id = ?1";

// Prepares `sql`, binds the texts to ?1, ?2, .. and runs it to its end.
std::expected<void, std::string> run_with_texts(sqlite3* db, std::string_view sql,
                                                std::initializer_list<std::string_view> texts) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  // SQLite numbers parameters from 1: for {key, value}, key goes to ?1 and value to ?2, so the
  // list must follow the numbering in the statement.
  int index = 1;
  for (std::string_view text : texts) {
    if (auto bound = stmt->bind_text(index++, text); !bound) return bound;
  }
  return stmt->run();
}

}  // namespace

// ordered_json keeps insertion order, so the order of these assignments is the order in the text.
// A plain json object would sort the keys and put createdAt first.
nlohmann::ordered_json template_record_json(const TemplateRecord& record) {
  nlohmann::ordered_json j;
  j["id"] = record.id;
  j["name"] = record.name;
  j["patch"] = record.patch;
  j["createdAt"] = record.created_at;
  return j;
}

// sqlite3_close refuses while a statement is still open; every Statement here is a local of one
// call and is gone by now. A Transaction must not outlive the store, since it holds this mutex and
// this connection.
ConfigStore::~ConfigStore() { sqlite3_close(db_); }

std::optional<std::string> ConfigStore::get_setting(std::string_view key) {
  std::lock_guard lock(mutex_);
  // Declared after the lock, so it is finalized before the lock is released; the connection has no
  // mutex of its own to cover that call.
  auto stmt = Statement::prepare(db_, kSelectSetting);
  if (!stmt || !stmt->bind_text(1, key)) return std::nullopt;
  if (stmt->step() != Statement::Step::Row) return std::nullopt;
  return stmt->column_text(0);
}

std::expected<void, std::string> ConfigStore::set_setting(std::string_view key,
                                                          std::string_view value) {
  std::lock_guard lock(mutex_);
  if (auto done = run_with_texts(db_, kUpsertSetting, {key, value}); !done)
    return std::unexpected(fmt::format("设置保存失败：{}", done.error()));
  return {};
}

std::map<std::string, std::string> ConfigStore::all_settings() {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> settings;
  auto stmt = Statement::prepare(db_, kSelectSettings);
  if (!stmt) return settings;
  // Done and Error both end the loop, so a failure part way returns the rows read so far.
  while (stmt->step() == Statement::Step::Row) {
    auto key = stmt->column_text(0);
    auto value = stmt->column_text(1);
    // A value held as a blob reads as none, and its key is then left out.
    if (key && value) settings.insert_or_assign(std::move(*key), std::move(*value));
  }
  return settings;
}

std::vector<TemplateRecord> ConfigStore::list_templates() {
  std::lock_guard lock(mutex_);
  std::vector<TemplateRecord> records;
  auto stmt = Statement::prepare(db_, kSelectTemplates);
  if (!stmt) return records;
  while (stmt->step() == Statement::Step::Row) {
    auto id = stmt->column_int64(0);
    auto name = stmt->column_text(1);
    auto patch_json = stmt->column_text(2);
    auto created_at = stmt->column_text(3);
    if (!id || !name || !patch_json || !created_at) continue;
    // A stored text that is not JSON is listed with a null patch.
    nlohmann::json patch = nlohmann::json::parse(*patch_json, nullptr, false);
    // With exceptions off, the parser hands back a discarded value for bad text, which is not a
    // JSON value that could be passed on.
    if (patch.is_discarded()) patch = nullptr;
    records.push_back({*id, std::move(*name), std::move(patch), std::move(*created_at)});
  }
  return records;
}

std::expected<std::int64_t, std::string> ConfigStore::save_template(std::string_view name,
                                                                    const nlohmann::json& patch) {
  const std::string_view trimmed = base::trim_unicode_space(name);
  if (trimmed.empty()) return std::unexpected(std::string("模板名不能为空"));
  // The patch is serialised before the lock is taken, so one that fails never reaches the database
  // and holds up no other caller.
  auto patch_json = detail::compact_json(patch);
  if (!patch_json) return std::unexpected(fmt::format("模板序列化失败：{}", patch_json.error()));

  std::lock_guard lock(mutex_);
  const auto failed = [](const std::string& why) {
    return std::unexpected(fmt::format("模板保存失败：{}", why));
  };
  if (auto done = run_with_texts(db_, kUpsertTemplate, {trimmed, *patch_json}); !done)
    return failed(done.error());
  // The name is UNIQUE, so at most one row matches and a single step is enough. The lock still
  // held keeps another call on this store from deleting the row in between.
  auto stmt = Statement::prepare(db_, kSelectTemplateId);
  if (!stmt) return failed(stmt.error());
  if (auto bound = stmt->bind_text(1, trimmed); !bound) return failed(bound.error());
  if (stmt->step() != Statement::Step::Row) return failed(stmt->error_text());
  auto id = stmt->column_int64(0);
  if (!id) return failed(stmt->error_text());
  return *id;
}

std::expected<void, std::string> ConfigStore::delete_template(std::int64_t id) {
  std::lock_guard lock(mutex_);
  const auto failed = [](const std::string& why) {
    return std::unexpected(fmt::format("模板删除失败：{}", why));
  };
  auto stmt = Statement::prepare(db_, kDeleteTemplate);
  if (!stmt) return failed(stmt.error());
  if (auto bound = stmt->bind_int64(1, id); !bound) return failed(bound.error());
  // A DELETE that matches no row also ends in Done, which run reports as success.
  if (auto done = stmt->run(); !done) return failed(done.error());
  return {};
}

// The source gives up open_, so its destructor does nothing. Otherwise the temporary that
// begin_transaction moves into its result would roll back the transaction just begun.
ConfigStore::Transaction::Transaction(Transaction&& other) noexcept
    : lock_(std::move(other.lock_)), db_(other.db_), open_(std::exchange(other.open_, false)) {}

// The body runs before lock_ is destroyed, so the rollback still happens under the store's lock.
ConfigStore::Transaction::~Transaction() {
  // Nothing to report from a rollback: it only runs after a failure that
  // the caller already reports, and SQLite ends the transaction in any case.
  if (open_) (void)store_detail::exec_script(db_, "ROLLBACK");
}

// Name and patch are stored as given, without the trimming, empty check or serialising of
// save_template; those are up to the caller.
std::expected<void, std::string> ConfigStore::Transaction::upsert_template(
    std::string_view name, std::string_view patch_json) {
  return run_with_texts(db_, kUpsertTemplate, {name, patch_json});
}

// Takes no lock, because lock_ already holds it. Calling set_setting from the same thread instead
// would lock the non-recursive mutex twice.
std::expected<void, std::string> ConfigStore::Transaction::upsert_setting(std::string_view key,
                                                                          std::string_view value) {
  return run_with_texts(db_, kUpsertSetting, {key, value});
}

// When COMMIT fails, open_ stays true and the destructor rolls back. After success the lock is
// kept until the object is destroyed, and a further upsert would run outside this transaction.
std::expected<void, std::string> ConfigStore::Transaction::commit() {
  if (auto done = store_detail::exec_script(db_, "COMMIT"); !done) return done;
  open_ = false;
  return {};
}

std::expected<ConfigStore::Transaction, std::string> ConfigStore::begin_transaction() {
  std::unique_lock lock(mutex_);
  // DEFERRED takes no database lock yet, so a conflict with another connection shows at the first
  // upsert, not here.
  if (auto begun = store_detail::exec_script(db_, "BEGIN DEFERRED"); !begun)
    return std::unexpected(begun.error());
  return Transaction(std::move(lock), db_);
}

std::expected<std::unique_ptr<ConfigStore>, std::string> open_config_store(
    const std::filesystem::path& folder) {
  std::error_code ec;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("配置目录创建失败：{}", ec.message()));

  // Absolute, so that with URI names enabled a folder called "file:..."
  // is still a plain path.
  const std::filesystem::path file = std::filesystem::absolute(folder, ec) / kConfigDbFileName;
  if (ec) return std::unexpected(fmt::format("配置库打开失败：{}", ec.message()));
  const std::string file_text = file.string();
  if (!base::is_valid_utf8(file_text))
    return std::unexpected(fmt::format("配置库打开失败：路径不是有效的 UTF-8 文本：{}",
                                       base::utf8_lossy(file_text)));

  sqlite3* db = nullptr;
  // NOMUTEX leaves serialising to mutex_, so no code may use db_ without holding it.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                    SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file_text.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. SQLite usually
    // returns a handle even when opening fails, and it must be closed; it is null only when memory
    // ran out.
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return std::unexpected(fmt::format("配置库打开失败：{}", why));
  }
  if (auto created = store_detail::exec_script(db, kSchema); !created) {
    sqlite3_close(db);
    return std::unexpected(fmt::format("配置表初始化失败：{}", created.error()));
  }
  // The constructor is private, so make_unique could not call it. From here the store's destructor
  // closes the connection.
  return std::unique_ptr<ConfigStore>(new ConfigStore(db));
}

}  // namespace ofd::app
