// Reading a whole file: the bytes as they are on disk, or the system's own
// reason for files that cannot be read.
#include "base/read_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ofd::base::read_file_test {
namespace {

namespace fs = std::filesystem;

template <typename Row, typename Read>
void check(const Row& row, const Read& read) {
  if (row.reason.empty()) {
    ASSERT_TRUE(read.has_value()) << row.name << ": " << read.error();
    EXPECT_EQ(std::string(read->begin(), read->end()), row.bytes) << row.name;
  } else {
    ASSERT_FALSE(read.has_value()) << row.name;
    EXPECT_EQ(read.error(), row.reason) << row.name;
  }
}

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
    check(row, read);
  }
  fs::remove_all(dir);
}

// Only regular files are read, at once refused otherwise (a pipe without a
// writer would hold the open, a device would never end), and none past
// the caller's limit.
TEST(ReadFile, RegularFilesUpToTheLimitOnly) {
  const fs::path dir = fs::temp_directory_path() / ("read_file_limit_test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "ten", std::ios::binary) << "0123456789";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  {
    std::ofstream sparse(dir / "sparse", std::ios::binary);
    sparse.seekp((std::streamoff{1} << 32) - 1);
    sparse.put('x');
  }
  struct Limited {
    const char* name;
    fs::path path;
    std::uint64_t max_bytes;
    std::string bytes;
    std::string reason;
  };
  const Limited rows[] = {
      {"at the limit", dir / "ten", 10, "0123456789", ""},
      {"past the limit", dir / "ten", 9, "", "文件过大（10 字节，上限 9 字节）"},
      {"a 4 GiB file past a 4 GiB - 1 limit, refused by its size", dir / "sparse", (std::uint64_t{1} << 32) - 1,
       "", "文件过大（4294967296 字节，上限 4294967295 字节）"},
      {"a pipe without a writer", dir / "fifo", 100, "", "不是普通文件"},
      {"a device", "/dev/zero", 100, "", "不是普通文件"},
  };
  for (const Limited& row : rows) {
    check(row, read_file(row.path, row.max_bytes));
  }
  fs::remove_all(dir);
}

// Reads at chosen offsets keep the checks of the whole read, see the size
// the file had when it was opened, and come up short where it has shrunk
// since.
TEST(RegularFile, ReadsAtOffsets) {
  const fs::path dir = fs::temp_directory_path() / ("regular_file_test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "ten", std::ios::binary) << "0123456789";
  EXPECT_EQ(RegularFile::open(dir / "ten", 9).error(), "文件过大（10 字节，上限 9 字节）");
  EXPECT_EQ(RegularFile::open("/dev/zero").error(), kNotRegularFile);
  auto file = RegularFile::open(dir / "ten", 10);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), 10u);
  struct Row {
    const char* name;
    std::uint64_t offset;
    std::size_t length;
    std::string bytes;
  };
  const Row rows[] = {
      {"inside", 3, 4, "3456"},
      {"running past the end", 8, 4, "89"},
      {"at the end", 10, 4, ""},
      {"far past the end", 1000, 4, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::uint8_t> out(row.length);
    const auto got = file->read_at(out, row.offset);
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got)), row.bytes) << row.name;
  }
  fs::resize_file(dir / "ten", 5);
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(file->read_at(out, 3).value_or(99), 2u) << "the file shrank after it was opened";
  EXPECT_EQ(file->size(), 10u);

  const auto shared = read_shared_file(dir / "ten");
  ASSERT_TRUE(shared);
  EXPECT_EQ(std::string((*shared)->begin(), (*shared)->end()), "01234");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ofd::base::read_file_test
