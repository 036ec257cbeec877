// Fixtures of the application tests: a temporary folder, whole-file reads
// and writes, and a second SQLite connection that reaches under the store
// (to plant rows the store would never write, or triggers that make one of
// its writes fail).
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace app_fixtures {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("ofd-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second connection to a store's database file.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK) << file;
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
  }

  // The first column of the first row as text ("" when none).
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return text;
  }

  // Ends an explicit transaction this connection has open, if any.
  void end_transaction() {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }

  // Makes every `event` ("INSERT", "UPDATE" or "DELETE") on `table` whose
  // row matches `when` fail with the message "refused".
  void refuse(const std::string& event, const std::string& table, const std::string& when = "1") {
    exec("CREATE TRIGGER refuse_" + table + "_" + event + " BEFORE " + event + " ON " + table +
         " WHEN " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  // Inserts and updates of `table` matching `when` fail.
  void refuse_writes(const std::string& table, const std::string& when = "1") {
    refuse("INSERT", table, when);
    refuse("UPDATE", table, when);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Table rows print as their description in test failures.
template <typename Row>
  requires requires(const Row& r) { r.what; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.what;
}

}  // namespace app_fixtures
