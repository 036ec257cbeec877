// Replacing a file through a temporary one: the new bytes and mode arrive
// whole, and a failure at either stage leaves the folder as it was.
#include "base/replace_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ofd::base::replace_file_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replace_file_test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Every name in the folder but `kept`: left-over temporary files.
  int others_than(const std::string& kept) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename() != kept;
    return n;
  }
  fs::path dir_;
};

TEST_F(ReplaceFileTest, NewAndExistingFilesGetTheBytesAndMode) {
  constexpr fs::perms kReadable = fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read;
  const fs::path target = dir_ / "a.txt";
  for (const std::string bytes : {"first", "second, longer than the first", ""}) {
    ASSERT_TRUE(replace_file(target, bytes, ".a.txt.XXXXXX", kReadable)) << bytes;
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kReadable);
    EXPECT_EQ(others_than("a.txt"), 0) << "no temporary file is left";
  }
}

TEST_F(ReplaceFileTest, FailuresNameTheirStageAndLeaveTheFolderAsItWas) {
  // A folder that does not exist: the temporary file cannot be made.
  auto missing = replace_file(dir_ / "none" / "a.txt", "x", ".a.XXXXXX", fs::perms::owner_all);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, ReplaceError::Stage::Write);
  EXPECT_FALSE(missing.error().reason.empty());

  // A non-empty folder under the target's name: the rename fails.
  fs::create_directory(dir_ / "target");
  std::ofstream(dir_ / "target" / "inside") << "kept";
  auto blocked = replace_file(dir_ / "target", "x", ".target.XXXXXX", fs::perms::owner_all);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().stage, ReplaceError::Stage::Rename);
  EXPECT_EQ(slurp(dir_ / "target" / "inside"), "kept");
  EXPECT_EQ(others_than("target"), 0) << "the temporary file is removed";
}

}  // namespace
}  // namespace ofd::base::replace_file_test
