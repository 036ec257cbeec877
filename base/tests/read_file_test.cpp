// Reading a whole file: the bytes as they are on disk, or the system's own
// reason for files that cannot be read.
#include "base/read_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ofd::base::read_file_test {
namespace {

namespace fs = std::filesystem;

TEST(ReadFile, BytesOrTheSystemsReason) {
  const fs::path dir = fs::temp_directory_path() / ("read_file_test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A file larger than one read chunk, with every byte value and a NUL.
  std::string big;
  for (int i = 0; i < 200'000; ++i) big.push_back(static_cast<char>(i * 7));
  std::ofstream(dir / "big", std::ios::binary) << big;
  std::ofstream(dir / "empty", std::ios::binary);

  struct Row {
    const char* name;
    fs::path path;
    std::string bytes;   // when read
    std::string reason;  // when refused
  };
  const Row rows[] = {
      {"a file across several chunks", dir / "big", big, ""},
      {"an empty file", dir / "empty", "", ""},
      {"a missing file", dir / "missing", "", "No such file or directory"},
      {"a folder", dir, "", "Is a directory"},
  };
  for (const Row& row : rows) {
    const auto read = read_file(row.path);
    if (row.reason.empty()) {
      ASSERT_TRUE(read.has_value()) << row.name << ": " << read.error();
      EXPECT_EQ(std::string(read->begin(), read->end()), row.bytes) << row.name;
    } else {
      ASSERT_FALSE(read.has_value()) << row.name;
      EXPECT_EQ(read.error(), row.reason) << row.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ofd::base::read_file_test
