// A prepared SQLite statement owned by value, and the few column reads the
// store needs.
//
// Parameters are bound by number (?1, ?2) only; no text of a caller ever
// becomes part of a statement. Column reads are strict: a text column is
// read only when SQLite holds it as text and the bytes are UTF-8, an
// integer column only when it holds an integer. Everything else reads as
// none, so a row that does not fit is passed over rather than guessed at.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ofd::app::store_detail {

class Statement {
 public:
  // The database's own message when the statement cannot be prepared.
  static std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in the statement text. The text is copied.
  std::expected<void, std::string> bind_text(int index, std::string_view text);
  std::expected<void, std::string> bind_int64(int index, std::int64_t value);

  enum class Step { Row, Done, Error };
  Step step();

  // Runs the statement to its end; the database's message on failure.
  std::expected<void, std::string> run();

  std::optional<std::string> column_text(int column) const;
  std::optional<std::int64_t> column_int64(int column) const;

  // The connection's last message, for the error of a failed step.
  std::string error_text() const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a script of one or more statements without parameters.
std::expected<void, std::string> exec_script(sqlite3* db, const char* script);

}  // namespace ofd::app::store_detail
