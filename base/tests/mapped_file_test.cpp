// Mapping a file: its bytes without a copy, read_file's refusals, and a
// file cut short under a live mapping read as zeros past its new end
// instead of ending the process.
#include "base/mapped_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "base/read_file.h"

namespace ofd::base::mapped_file_test {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("mapped_file_test-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() { fs::remove_all(dir); }
};

std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 1));
  return s;
}

TEST(MapFile, BytesOrReadFilesRefusals) {
  Folder f;
  const std::string big = pattern(200'000);
  std::ofstream(f.dir / "big", std::ios::binary) << big;
  std::ofstream(f.dir / "empty", std::ios::binary);
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    fs::path path;
    std::uint64_t max_bytes;
    std::string bytes;   // when mapped
    std::string reason;  // when refused
  };
  const Row rows[] = {
      {"a file of many pages", f.dir / "big", 1 << 20, big, ""},
      {"an empty file", f.dir / "empty", 1 << 20, "", ""},
      {"a missing file", f.dir / "missing", 1 << 20, "", "No such file or directory"},
      {"a folder", f.dir, 1 << 20, "", "Is a directory"},
      {"a pipe", f.dir / "fifo", 1 << 20, "", kNotRegularFile},
      {"past the cap", f.dir / "big", 199'999, "", file_too_large(200'000, 199'999)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto mapped = map_file(row.path, row.max_bytes);
    if (!row.reason.empty()) {
      ASSERT_FALSE(mapped.has_value());
      EXPECT_EQ(mapped.error(), row.reason);
      continue;
    }
    ASSERT_TRUE(mapped.has_value()) << mapped.error();
    EXPECT_EQ(std::string(mapped->bytes->begin(), mapped->bytes->end()), row.bytes);
    EXPECT_EQ(mapped->identity, file_identity(row.path).value());
    EXPECT_FALSE(mapping_cut(*mapped->bytes));
  }
}

TEST(MapFile, IdentityTellsARewrittenFile) {
  Folder f;
  const fs::path p = f.dir / "font";
  std::ofstream(p, std::ios::binary) << pattern(5000);
  const auto mapped = map_file(p, 1 << 20);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(file_identity(p).value(), mapped->identity);
  // Replaced by a rename, as package managers do: another file, while the
  // mapping keeps the old bytes.
  std::ofstream(f.dir / "new", std::ios::binary) << pattern(5000);
  fs::rename(f.dir / "new", p);
  EXPECT_NE(file_identity(p).value(), mapped->identity);
  EXPECT_EQ(std::string(mapped->bytes->begin(), mapped->bytes->end()), pattern(5000));
}

// A file cut to 100 bytes under a mapping of four pages: the rest of its
// first page, and the pages past it, read as zeros; the mapping says it
// was cut, and a new mapping of the file is whole again.
TEST(MapFile, AFileCutShortUnderItsMappingReadsZerosPastItsEnd) {
  Folder f;
  const fs::path p = f.dir / "cut";
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string bytes = pattern(static_cast<std::size_t>(4 * page));
  std::ofstream(p, std::ios::binary) << bytes;
  const auto mapped = map_file(p, 1 << 30);
  ASSERT_TRUE(mapped.has_value());
  const ByteBuffer& buffer = *mapped->bytes;
  ASSERT_EQ(::truncate(p.c_str(), 100), 0);
  const std::uint64_t sum = std::accumulate(buffer.begin(), buffer.end(), std::uint64_t{0});
  EXPECT_EQ(sum, std::accumulate(
                     bytes.begin(), bytes.begin() + 100, std::uint64_t{0},
                     [](std::uint64_t a, char c) { return a + static_cast<std::uint8_t>(c); }));
  EXPECT_TRUE(mapping_cut(buffer));
  const auto again = map_file(p, 1 << 30);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->bytes->size(), 100u);
  EXPECT_FALSE(mapping_cut(*again->bytes));
}

// The guard takes only faults inside its own mappings: a bus error in a
// mapping made elsewhere still ends the process.
TEST(MapFileDeathTest, ABusErrorElsewhereStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Folder f;
  const fs::path p = f.dir / "other";
  const long page = ::sysconf(_SC_PAGESIZE);
  std::ofstream(p, std::ios::binary) << pattern(static_cast<std::size_t>(2 * page));
  ASSERT_TRUE(map_file(p, 1 << 30).has_value());  // the guard is installed
  EXPECT_DEATH(
      {
        const int fd = ::open(p.c_str(), O_RDONLY);
        auto* bytes = static_cast<volatile const std::uint8_t*>(
            ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ, MAP_PRIVATE, fd, 0));
        if (::truncate(p.c_str(), 0) != 0) std::abort();
        std::fprintf(stderr, "%d\n", bytes[page]);
      },
      "");
}

TEST(ShareBytes, AViewOfASharedVectorCopiesNothingAndKeepsIt) {
  auto vector =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  const std::uint8_t* data = vector->data();
  const SharedBuffer buffer = share_bytes(std::move(vector));
  EXPECT_EQ(buffer->data(), data);
  EXPECT_EQ((std::vector<std::uint8_t>(buffer->begin(), buffer->end())),
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(share_bytes(std::shared_ptr<const std::vector<std::uint8_t>>()), nullptr);
}

}  // namespace
}  // namespace ofd::base::mapped_file_test
