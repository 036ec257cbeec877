/*
 * Compiles SQL text into a statement that finalizes itself, and turns SQLite's result codes into
 * expected, optional or Step values. A statement goes from prepare through its binds to step or
 * run, and columns may be read only while the last step gave Row. Error texts come from the
 * connection, so they must be taken before another call on it replaces them.
 */
#include "app/store/detail/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

#include "base/utf8.h"

namespace ofd::app::store_detail {

std::expected<Statement, std::string> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(std::string(sqlite3_errmsg(db)));
  }
  return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far would otherwise leak and keep the connection from closing.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::expected<void, std::string> Statement::bind_text(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    return std::unexpected(error_text());
  return {};
}

std::expected<void, std::string> Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return std::unexpected(error_text());
  return {};
}

Statement::Step Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return Step::Row;
    case SQLITE_DONE:
      return Step::Done;
    default:
      return Step::Error;
  }
}

std::expected<void, std::string> Statement::run() {
  Step s = step();
  while (s == Step::Row) s = step();
  if (s == Step::Error) return std::unexpected(error_text());
  return {};
}

std::optional<std::string> Statement::column_text(int column) const {
  // Checked first, because sqlite3_column_text would convert an integer 42 to "42" instead of
  // refusing it.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The byte count keeps text with an embedded NUL whole. It is asked for after the text, whose
  // call may convert the encoding and change the size.
  const int size = sqlite3_column_bytes(stmt_, column);
  std::string text = bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::int64_t> Statement::column_int64(int column) const {
  // Without this check a NULL would read as 0.
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::error_text() const { return std::string(sqlite3_errmsg(db_)); }

std::expected<void, std::string> exec_script(sqlite3* db, const char* script) {
  char* message = nullptr;
  if (sqlite3_exec(db, script, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before sqlite3_free releases it; the connection's message stands in when SQLite
    // supplied none.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
  }
  return {};
}

}  // namespace ofd::app::store_detail
